#pragma once
// A libcurl easy handle with its error buffer and the settings every transfer shares.
// Internal to the network stand-ins.

#include "platform/net/Net.h"

#include <curl/curl.h>

#include <string>

namespace znet::detail {

class CurlEasy {
public:
    CurlEasy();
    ~CurlEasy();
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;

    CURL* get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }

    // TLS verification, CA file, connection redirects, time-outs; no signals, no verbose output.
    void applyOptions(const ConnectionOptions& options);
    // Runs the transfer; on failure fills *error (and *kind) from the result and the error
    // buffer.
    bool perform(std::string* error, ErrorKind* kind = nullptr);
    // The kind of a result code, its text (with the error buffer's) into *text.
    ErrorKind errorFor(CURLcode code, std::string* text) const;

    // Releases the handle; libcurl signs off on an open connection (SMTP/POP3 QUIT).
    void close();
    // Releases the handle without letting libcurl sign off: the connection is cut first,
    // so a POP3 server keeps every message marked for deletion.
    void dropConnection();

private:
    CURL* m_handle;
    curl_slist* m_connectTo = nullptr;
    char m_errorBuffer[CURL_ERROR_SIZE];
};

// Appends received bytes to a std::string up to a limit (see SizeLimitedSink).
struct SizeLimitedSink {
    std::string* data;
    size_t limit;
    bool exceeded = false;
};
size_t writeToSink(char* ptr, size_t size, size_t count, void* sink);

}  // namespace znet::detail
