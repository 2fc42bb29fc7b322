#pragma once
// The header texts of outgoing mail (libcurl encodes nothing itself) and the repair of
// encoded headers of fetched mail before GMime reads them.

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace znet {

std::string base64(std::string_view bytes);

// Converts UTF-8 text to another charset with iconv; false when a character has no
// equivalent there (or the text is not valid UTF-8).
bool convertFromUtf8(std::string_view utf8, const char* charset, std::string* out);

// RFC 2047: UTF-8 text as base64 encoded-words of the given charset ("UTF-8",
// "Windows-1251"), each at most 75 characters, folded with CRLF + space when there are
// several. Words never split a character. False when the text cannot be converted.
bool encodeWords(std::string_view utf8, const char* charset, std::string* out);
// The same with UTF-8 words; pure printable ASCII comes back unchanged.
std::string headerText(std::string_view utf8);

// A mailbox for From/To/Cc/Reply-To: "name <address>" with the name as a quoted
// string or as UTF-8 encoded-words; just the address when the name is empty.
std::string mailbox(std::string_view nameUtf8, std::string_view address);

// One addr-spec as it may go to the envelope and a header: no blanks, no control
// characters, no brackets, quotes, commas or semicolons.
bool isPlainAddress(std::string_view address);

struct ListedAddress {
    std::string name;     // display name as written (quotes removed), may be empty
    std::string address;  // the addr-spec
};
// Splits "a@b.c, Name <d@e.f>; \"Last, First\" <g@h.i>" at commas and semicolons outside
// quotes and angle brackets. Empty elements are dropped.
std::vector<ListedAddress> splitAddressList(std::string_view list);

// RFC 2231 file name parameter(s) for Content-Disposition: filename="plain.xls" for
// printable ASCII names, otherwise filename*=UTF-8''... split into continuations
// (filename*0*=...; filename*1*=...) on folded lines. Starts with "; ".
std::string fileNameParameter(std::string_view nameUtf8, std::string_view parameter = "filename");

// RFC 5322 date in local time: "Tue, 15 Dec 2026 07:04:05 +0300".
std::string mailDate(std::time_t when);

// A new unique Message-ID value "<...@domain>", the domain taken from the sender address.
std::string newMessageId(std::string_view senderAddress);

// Fetched mail: merges neighbouring encoded-words of the same charset in a header value
// into one word (RFC 2047 lets the text run on across them). GMime 3.2 loses the rest
// of a header when base64 words follow a padded one; one word per run avoids that.
std::string mergeEncodedWords(std::string_view headerValue);

}  // namespace znet
