#pragma once
// Reading a fetched message (GMime 3): sender, subject and the attached files.

#include "platform/net/Net.h"

#include <string>
#include <vector>

namespace znet {

struct ReceivedPart {
    std::string mimeType;  // "text/plain", "application/octet-stream" (lower case)
    std::string charset;   // as the part declares it, may be empty
    std::string fileName;  // decoded to UTF-8, as the message gives it (unchecked); empty
                           // for a part that is no file
    std::string content;   // decoded bytes
};

struct ReceivedMail {
    std::string senderName;     // display name of the first From mailbox, UTF-8
    std::string senderAddress;  // its address
    std::string subject;        // decoded to UTF-8
    std::string mimeType;       // of the whole message: "multipart/mixed", "text/plain"...
    // Every leaf part in the order of the message, those of attached (forwarded) messages
    // in their place. A part carries a file name when its Content-Disposition has filename
    // or its Content-Type has name; an attachment without either is named "attachment".
    std::vector<ReceivedPart> parts;
};

// Parses a whole message (RFC 5322 / MIME). Encoded words of headers are repaired with
// mergeEncodedWords first. A Format error when the bytes are not a message.
bool parseMail(const std::string& raw, ReceivedMail* mail, Error* error);

}  // namespace znet
