#pragma once
// What every network operation shares: the connection settings and the error it reports.

#include <string>

namespace znet {

// Errors travel as everywhere in the std-only platform code: `bool f(..., std::string* error)`,
// the text being the library's or the server's words (never a password). The network
// operations also tell, through an optional ErrorKind*, what kind of failure it was: the
// callers word the reason in the user's language, and the mail sender must tell a
// connection that failed from a message the server refused (two different texts).
enum class ErrorKind {
    None,
    BadInput,     // an argument the operation cannot use (address, port, URL)
    Connect,      // host unknown, connection refused or unreachable, no answer to connect
    Certificate,  // the server's certificate or host name did not verify
    Tls,          // the TLS handshake or the switch to TLS failed otherwise
    Login,        // user name or password refused
    Timeout,      // the server stopped answering in time after the connection was made
    Refused,      // the server refused the sender, a recipient or the message
    HttpStatus,   // the HTTP server answered with an error status
    TooLarge,     // the data is over the size limit
    File,         // reading or writing a local file
    Protocol,     // anything else the server or the library reported
};

// True for the kinds where no connection (with TLS, if any) came about.
bool isConnectionFailure(ErrorKind kind);

// Fills *error and *kind (each when given) and returns false, for one-line failure paths.
bool fail(std::string* error, std::string text, ErrorKind* kind = nullptr, ErrorKind what = ErrorKind::Protocol);

// Settings every connection takes.
struct ConnectionOptions {
    // Certificates to trust (PEM file); empty means the system's store. Verification of
    // the certificate and the host name is always on.
    std::string caFile;
    // Redirects connections as curl's --connect-to: "host:port:address:port", several
    // separated by commas. The name checked against the certificate stays the original.
    std::string connectTo;
    long connectTimeoutSec = 30;
    // Time for the whole operation; 0 means no limit (the low-speed limit still applies).
    long timeoutSec = 0;
    // The operation is abandoned when less than one byte per second moves for this long.
    long lowSpeedTimeSec = 60;
    // How long to wait for one answer of an SMTP or POP3 server.
    long responseTimeoutSec = 60;

    // Defaults, with caFile and connectTo taken from ZENTOR_CA_FILE and ZENTOR_CONNECT_TO.
    static ConnectionOptions fromEnvironment();
};

}  // namespace znet
