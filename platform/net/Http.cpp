#include "platform/net/Http.h"

#include "platform/net/CurlEasy.h"
#include "platform/net/LocalFile.h"

namespace znet {

bool downloadFile(const std::string& url, const std::string& path, const DownloadOptions& options, Error* error)
{
    const bool secure = url.compare(0, 8, "https://") == 0;
    if (!secure && url.compare(0, 7, "http://") != 0)
        return fail(error, ErrorKind::BadInput, "not an http or https address");  // the address may hold a password

    detail::CurlEasy curl;
    if (!curl)
        return fail(error, ErrorKind::Protocol, "cannot create an HTTP client");
    CURL* h = curl.get();
    curl.applyOptions(options.connection);
    std::string body;
    detail::SizeLimitedSink sink{&body, options.maxBytes};
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, options.userAgent.c_str());
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, detail::writeToSink);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    if (!curl.perform(error)) {
        if (sink.exceeded && error) {
            error->kind = ErrorKind::TooLarge;
            error->detail = "the answer is larger than " + std::to_string(options.maxBytes) + " bytes";
        }
        return false;
    }
    return writeFileReplacing(path, body, error);
}

}  // namespace znet
