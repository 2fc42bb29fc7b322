#pragma once
// A POP3 mailbox session (libcurl): list, retrieve, mark for deletion, sign off.

#include "platform/net/Net.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace znet {

struct Pop3Server {
    std::string host;
    int port = 110;
    bool implicitTls = false;  // POP3S: TLS from the first byte
    std::string login;
    std::string password;  // goes to libcurl only
    ConnectionOptions connection = ConnectionOptions::fromEnvironment();
    // Larger messages are refused.
    std::size_t maxMessageBytes = 256u * 1024u * 1024u;
    // Time for retrieving one message; a server that sends it slower is given up.
    long messageTimeoutSec = 600;
};

// One message of the listing.
struct Pop3Message {
    int number = 0;
    std::size_t size = 0;  // as the server counts it (octets, CRLF line ends)
    std::string uid;       // the server's unique id (UIDL); empty when it has none
};

// One connection for the life of the object. The server deletes the marked messages only
// at the orderly sign-off (signOff); destroying the session without it drops the
// connection, and the server keeps every message. But when the server refuses a command
// (an unknown message number, say), libcurl ends the session itself, with the sign-off:
// the messages marked so far go then. So mark messages last, once everything else is done.
// After any failed command the connection may be gone: start a new session then.
class Pop3Session {
public:
    explicit Pop3Session(Pop3Server server);
    ~Pop3Session();
    Pop3Session(const Pop3Session&) = delete;
    Pop3Session& operator=(const Pop3Session&) = delete;

    // Connects (first call) and lists the mailbox in order: numbers, sizes and, where the
    // server gives them, unique ids.
    bool list(std::vector<Pop3Message>* messages, std::string* error, ErrorKind* kind = nullptr);
    // The whole message with that number; TooLarge over maxMessageBytes, Timeout when it
    // takes longer than messageTimeoutSec.
    bool retrieve(int number, std::string* message, std::string* error, ErrorKind* kind = nullptr);
    // DELE: the message goes at the sign-off.
    bool markForDeletion(int number, std::string* error, ErrorKind* kind = nullptr);
    // QUIT: ends the session; the server carries out the deletions now.
    void signOff();

private:
    bool prepare(const std::string& path, std::string* error, ErrorKind* kind);
    bool command(const std::string& path, const char* request, std::string* answer, std::string* error,
                 ErrorKind* kind);
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace znet
