#pragma once
// Reading a fetched message (GMime 3): sender, subject and the attached files.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace znet {

struct ReceivedPart {
    std::string mimeType;  // "text/plain", "application/octet-stream" (lower case)
    std::string charset;   // as the part declares it, may be empty
    std::string fileName;  // decoded to UTF-8, as the message gives it (unchecked); empty
                           // for a part that is no file (the text of the message)
    std::string content;   // decoded bytes
};

struct ReceivedMail {
    std::string senderName;     // display name of the first From mailbox, UTF-8
    std::string senderAddress;  // its address
    std::string subject;        // decoded to UTF-8
    std::string mimeType;       // of the whole message: "multipart/mixed", "text/plain"...
    // Every leaf part in the order of the message, those of attached (forwarded) messages
    // in their place. Every part that is a file carries a file name: its Content-Disposition
    // filename or its Content-Type name, else "attachment" with the extension of its type
    // ("attachment.xls" for application/vnd.ms-excel). A part is a file unless it is the
    // text of the message (text/plain, text/html... without a name, not attached).
    // Also files: the body of a multipart that lacks its boundary (split at the boundary
    // its lines show, else taken whole) and uuencoded blocks ("begin 644 name") in a text,
    // each after the text that holds it.
    std::vector<ReceivedPart> parts;
};

// What one message may cost. A message over a limit is refused as a whole (never parsed
// in part), so that the caller can keep it.
struct ParseLimits {
    std::size_t maxBytes = 256u * 1024u * 1024u;
    // Multiparts and attached messages inside each other.
    int maxDepth = 32;
    std::size_t maxParts = 10000;
    std::chrono::milliseconds maxTime{60000};
};

// Parses a whole message (RFC 5322 / MIME). Encoded words of headers are repaired with
// mergeEncodedWords first. False with the reason when the bytes are not a message or the
// message is over a limit.
bool parseMail(const std::string& raw, ReceivedMail* mail, std::string* error, const ParseLimits& limits = {});

}  // namespace znet
