/*
 * Downloads one address into memory through CurlEasy, bounded by maxBytes. Only after a complete
 * successful answer does it hand the bytes to writeFileReplacing, so a failed transfer never
 * touches the file.
 */
#include "platform/net/Http.h"

#include "platform/net/CurlEasy.h"
#include "platform/net/LocalFile.h"

namespace znet {

bool downloadFile(const std::string& url, const std::string& path, const DownloadOptions& options, std::string* error,
                  ErrorKind* kind)
{
    const bool secure = url.compare(0, 8, "https://") == 0;
    if (!secure && url.compare(0, 7, "http://") != 0)
        return fail(error, "not an http or https address", kind, ErrorKind::BadInput);  // the address may hold a password

    detail::CurlEasy curl;
    if (!curl)
        return fail(error, "cannot create an HTTP client", kind);
    CURL* h = curl.get();
    curl.applyOptions(options.connection);
    std::string body;
    detail::SizeLimitedSink sink{&body, options.maxBytes};
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // An https address may only move over https, including its redirects, while an http one may be
    // redirected to https.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, options.userAgent.c_str());
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    // MAXFILESIZE refuses early when the server announces a larger size. The sink catches answers
    // of unannounced size, counted after the content encoding is decoded.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, detail::writeToSink);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    if (!curl.perform(error, kind)) {
        // The sink's refusal surfaces as a plain write error, so the flag is checked here to
        // report TooLarge instead.
        if (sink.exceeded)
            return fail(error, "the answer is larger than " + std::to_string(options.maxBytes) + " bytes", kind,
                        ErrorKind::TooLarge);
        return false;
    }
    if (!writeFileReplacing(path, body, error))
        return fail(nullptr, {}, kind, ErrorKind::File);
    return true;
}

}  // namespace znet
