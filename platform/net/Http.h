#pragma once
// Download of one file over HTTP or HTTPS.

#include "platform/net/Net.h"

#include <cstddef>
#include <string>

namespace znet {

struct DownloadOptions {
    ConnectionOptions connection = ConnectionOptions::fromEnvironment();
    // Larger answers are refused.
    std::size_t maxBytes = 256u * 1024u * 1024u;
    std::string userAgent = "zentor";
};

// GETs url into memory (following up to five redirects, never from https to http) and,
// only when the whole answer arrived with a success status, writes it to path, replacing
// an existing file in one step. On failure path is left as it was.
bool downloadFile(const std::string& url, const std::string& path, const DownloadOptions& options, std::string* error,
                  ErrorKind* kind = nullptr);

}  // namespace znet
