/*
 * Parses a raw mail message with GMime into a ReceivedMail: sender, subject, top MIME type and a
 * flat list of parts, each either message text or a named file. parseMail checks the size, parses
 * with strict options, decodes From and Subject, then walks the MIME tree through visit. The walk
 * enters forwarded messages and multiparts, rebuilds multiparts that lack a boundary, turns each
 * leaf into a part and pulls uuencoded files out of text. A Walk carries the limits, deadline and
 * first failure, and a thread-local flag collects GMime's truncation warning; a failed walk or
 * truncation leaves the part list empty.
 */
#include "platform/mail/MailParser.h"

#include "platform/net/MimeText.h"
#include "platform/net/Net.h"

#include <gmime/gmime.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <string_view>

namespace znet {

namespace {

// Owns one GObject reference and drops it on scope exit. Null is allowed, and copying is deleted
// so the reference is released once.
template <typename T>
struct GObjectRef {
    T* p;
    explicit GObjectRef(T* object) : p(object) {}
    ~GObjectRef()
    {
        if (p)
            g_object_unref(p);
    }
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
};

// Two sets of parser options. GMime's lenient decoding of encoded words takes time that
// grows with the square of a header's length (a 350 KB header of unclosed "=?utf-8?B?"
// words keeps it busy for a quarter of a minute, a larger one for minutes), so messages
// are parsed with the strict form, which is quick on any header. Only the values we read
// (sender, subject, file names) are decoded leniently, and only when they are short.
struct Options {
    GMimeParserOptions* strict = nullptr;
    GMimeParserOptions* loose = nullptr;
};

// Set while a message is parsed on this thread: GMime reports through a callback that the
// message ended before its multipart closed.
thread_local bool* t_truncated = nullptr;

// Only the truncation warning is acted on, and only while parseMail has a flag set on this thread.
void onParserWarning(gint64, GMimeParserWarning code, const gchar*, gpointer)
{
    if (code == GMIME_WARN_TRUNCATED_MESSAGE && t_truncated)
        *t_truncated = true;
}

// Built once per process under call_once, which also initializes GMime before any parser is used;
// nothing here frees them.
const Options& parserOptions()
{
    static Options options;
    static std::once_flag once;
    std::call_once(once, [] {
        g_mime_init();
        // Suppliers' mailers often put raw Windows-1251 bytes in headers.
        const char* fallback[] = {"UTF-8", "windows-1251", nullptr};
        options.strict = g_mime_parser_options_new();
        g_mime_parser_options_set_fallback_charsets(options.strict, fallback);
        g_mime_parser_options_set_rfc2047_compliance_mode(options.strict, GMIME_RFC_COMPLIANCE_STRICT);
        g_mime_parser_options_set_parameter_compliance_mode(options.strict, GMIME_RFC_COMPLIANCE_LOOSE);
        // Only the strict options carry the warning callback, so only parses made with them (the
        // message itself and constructPart) can raise the truncation flag.
        g_mime_parser_options_set_warning_callback(options.strict, &onParserWarning, nullptr);
        options.loose = g_mime_parser_options_new();
        g_mime_parser_options_set_fallback_charsets(options.loose, fallback);
        g_mime_parser_options_set_rfc2047_compliance_mode(options.loose, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_parameter_compliance_mode(options.loose, GMIME_RFC_COMPLIANCE_LOOSE);
    });
    return options;
}

// Header values up to this length are decoded leniently (see Options).
constexpr size_t kLenientDecodeBytes = 16 * 1024;

// Example: a 2 KB subject is decoded leniently, a 20,000-byte one with the strict options.
GMimeParserOptions* decodeOptions(const std::string& value)
{
    return value.size() <= kLenientDecodeBytes ? parserOptions().loose : parserOptions().strict;
}

// The raw (undecoded) value of a header, unfolded, or empty.
std::string rawHeader(GMimeObject* object, const char* name)
{
    GMimeHeaderList* list = g_mime_object_get_header_list(object);
    if (!list)
        return {};
    GMimeHeader* header = g_mime_header_list_get_header(list, name);
    if (!header)
        return {};
    const char* raw = g_mime_header_get_raw_value(header);
    if (!raw)
        return {};
    // Dropping CR and LF unfolds the header: "Re: a\r\n\tb" becomes "Re: a\tb", and the
    // continuation's blank stays as a separator. Blanks at both ends are then trimmed.
    std::string value;
    for (const char* c = raw; *c; ++c)
        if (*c != '\r' && *c != '\n')
            value.push_back(*c);
    const size_t first = value.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return value.substr(first, value.find_last_not_of(" \t") - first + 1);
}

// Takes over a string GLib allocated, copies it and frees it; null gives an empty string.
std::string takeString(char* s)
{
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

std::string lower(std::string s)
{
    // The cast to unsigned char keeps bytes above 127 valid for tolower; only ASCII letters
    // change.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Raw 8-bit text GMime left undecoded (names in quotes without encoded words), read with
// the fallback charsets.
std::string validUtf8(std::string text)
{
    // Valid UTF-8 passes unchanged; anything else goes through GMime's 8-bit decoding with the
    // lenient options' fallback charset list.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return text;
    return takeString(g_mime_utils_decode_8bit(parserOptions().loose, text.data(), text.size()));
}

// The file name a part gives itself, decoded, from its own (repaired) header values; empty
// when it gives none. *attached tells whether its disposition is "attachment".
std::string givenFileName(GMimeObject* part, bool* attached)
{
    *attached = false;
    // The header passes through mergeEncodedWords before GMime parses it, and its length picks
    // lenient or strict options.
    const std::string disposition = rawHeader(part, "Content-Disposition");
    if (!disposition.empty()) {
        const std::string repaired = mergeEncodedWords(disposition);
        GMimeContentDisposition* d = g_mime_content_disposition_parse(decodeOptions(repaired), repaired.c_str());
        // attached comes from the disposition even when it names no file, so visitLeaf still
        // treats an unnamed attachment as a file.
        if (d) {
            *attached = g_mime_content_disposition_is_attachment(d);
            const char* name = g_mime_content_disposition_get_parameter(d, "filename");
            std::string result = name ? name : "";
            // The parameter belongs to d, so it is copied before the unref.
            g_object_unref(d);
            if (!result.empty())
                return validUtf8(result);
        }
    }
    // The Content-Type name parameter is used only when the disposition gives no file name.
    const std::string type = rawHeader(part, "Content-Type");
    if (!type.empty()) {
        const std::string repaired = mergeEncodedWords(type);
        GMimeContentType* t = g_mime_content_type_parse(decodeOptions(repaired), repaired.c_str());
        if (t) {
            const char* name = g_mime_content_type_get_parameter(t, "name");
            std::string result = name ? name : "";
            g_object_unref(t);
            if (!result.empty())
                return validUtf8(result);
        }
    }
    return {};
}

// The extension a file of this type gets when the message does not name it; a few kinds
// are told by their first bytes when the type says nothing.
std::string extensionFor(const std::string& mimeType, const std::string& content)
{
    static const std::pair<const char*, const char*> known[] = {
        {"application/vnd.ms-excel", ".xls"},
        {"application/x-msexcel", ".xls"},
        {"application/x-excel", ".xls"},
        {"application/excel", ".xls"},
        {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", ".xlsx"},
        {"application/vnd.oasis.opendocument.spreadsheet", ".ods"},
        {"application/zip", ".zip"},
        {"application/x-zip-compressed", ".zip"},
        {"application/x-zip", ".zip"},
        {"application/vnd.rar", ".rar"},
        {"application/x-rar-compressed", ".rar"},
        {"application/x-rar", ".rar"},
        {"application/x-7z-compressed", ".7z"},
        {"application/pdf", ".pdf"},
        {"application/msword", ".doc"},
        {"application/xml", ".xml"},
        {"application/dbf", ".dbf"},
        {"application/x-dbf", ".dbf"},
        {"text/csv", ".csv"},
        {"text/comma-separated-values", ".csv"},
        {"text/x-csv", ".csv"},
        {"text/xml", ".xml"},
        {"text/plain", ".txt"},
        {"text/html", ".html"},
        {"image/png", ".png"},
        {"image/jpeg", ".jpg"},
        {"image/gif", ".gif"},
    };
    // Callers pass the type in lowercase, so an exact comparison is enough.
    for (const auto& [type, extension] : known)
        if (mimeType == type)
            return extension;
    // No type matched: a few formats are told by their leading bytes. A ZIP archive becomes .xlsx
    // when the workbook entry name appears anywhere in its bytes, else .zip.
    const std::string_view bytes(content);
    if (bytes.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return ".xls";  // the compound file of old workbooks
    if (bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4))
        return bytes.find("xl/workbook.xml") != std::string_view::npos ? ".xlsx" : ".zip";
    if (bytes.substr(0, 4) == "Rar!")
        return ".rar";
    if (bytes.substr(0, 6) == std::string_view("7z\xBC\xAF\x27\x1C", 6))
        return ".7z";
    // Empty: the caller's name stays plain "attachment".
    return {};
}

// The text of the message, as opposed to a file: an unnamed, not attached text part.
bool isMessageText(const std::string& mimeType)
{
    // A part without a type counts as text too.
    return mimeType.empty() || mimeType == "text/plain" || mimeType == "text/html" ||
           mimeType == "text/enriched" || mimeType == "text/richtext" || mimeType == "text/rfc822-headers" ||
           mimeType == "message/delivery-status" || mimeType == "message/disposition-notification";
}

// Shared by every step of the recursion: the limits, the mail being filled, the absolute deadline
// and the first failure reason.
struct Walk {
    const ParseLimits& limits;
    ReceivedMail* mail;
    std::chrono::steady_clock::time_point deadline;
    std::string failure;

    // Returns false, so a caller records the reason and unwinds in one statement.
    bool stop(std::string reason)
    {
        failure = std::move(reason);
        return false;
    }
    // The clock is read only between steps, so a single slow GMime call can still run past the
    // deadline.
    bool inTime()
    {
        if (std::chrono::steady_clock::now() <= deadline)
            return true;
        return stop("the message takes longer than " +
                    std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limits.maxTime).count()) +
                    " s to read");
    }
    bool add(ReceivedPart part)
    {
        // Text parts count as well: with maxParts 100, the 101st part of any kind stops the walk.
        if (mail->parts.size() >= limits.maxParts)
            return stop("the message has more than " + std::to_string(limits.maxParts) + " parts");
        mail->parts.push_back(std::move(part));
        return true;
    }
};

bool visit(GMimeObject* object, int depth, Walk& walk);

// "begin 644 name" blocks of a text, decoded; each a file.
bool uudecodedFiles(const std::string& text, Walk& walk)
{
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.substr(0, 6) != "begin ")
            continue;
        size_t digits = 6;
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '7')
            ++digits;
        // Example: "begin 644 report.xls" has three octal digits ending at index 9, then a space,
        // so the name is "report.xls". The mode must be three or four octal digits followed by a
        // space.
        if (digits < 9 || digits > 10 || digits >= line.size() || line[digits] != ' ')
            continue;
        ReceivedPart file;
        file.mimeType = "application/octet-stream";
        file.fileName = validUtf8(std::string(line.substr(digits + 1)));
        // The encoded lines up to "end".
        size_t blockEnd = pos;
        bool closed = false;
        // Looks for a line that is exactly "end", with a trailing CR dropped; the block is every
        // line between the begin line and that line.
        while (blockEnd < text.size()) {
            size_t next = text.find('\n', blockEnd);
            if (next == std::string::npos)
                next = text.size();
            std::string_view l(text.data() + blockEnd, next - blockEnd);
            if (!l.empty() && l.back() == '\r')
                l.remove_suffix(1);
            if (l == "end") {
                closed = true;
                break;
            }
            blockEnd = next + 1;
        }
        // pos already points past the begin line, so scanning goes on with the next line.
        if (!closed)
            continue;  // a line that only looks like a start
        const std::string block = text.substr(pos, blockEnd - pos);
        // Uudecoding writes fewer bytes than it reads, so the buffer is large enough; it is then
        // cut to the count actually written.
        file.content.resize(block.size() + 3);
        int state = GMIME_UUDECODE_STATE_BEGIN;
        guint32 save = 0;
        const size_t n = g_mime_encoding_uudecode_step(reinterpret_cast<const unsigned char*>(block.data()),
                                                       block.size(),
                                                       reinterpret_cast<unsigned char*>(file.content.data()), &state,
                                                       &save);
        file.content.resize(n);
        if (file.fileName.empty())
            file.fileName = "attachment";
        if (!walk.add(std::move(file)) || !walk.inTime())
            return false;
        // Resumes at the "end" line, which does not start a block and is passed over.
        pos = blockEnd;
    }
    return true;
}

// The decoded content of a leaf.
bool leafContent(GMimePart* part, std::string* content)
{
    // A part without content gives empty bytes, not an error. The byte array belongs to the memory
    // stream, so it is copied out before the stream's reference is dropped.
    content->clear();
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
    if (!wrapper)
        return true;
    GObjectRef<GMimeStream> stream(g_mime_stream_mem_new());
    if (g_mime_data_wrapper_write_to_stream(wrapper, stream.p) < 0)
        return false;
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.p));
    content->assign(reinterpret_cast<const char*>(bytes->data), bytes->len);
    return true;
}

// A base64 part whose encoded text stops inside a group of four characters was cut on its
// way (the sender's mailer, a full mailbox): its decoded bytes are not the file.
bool base64EndsEarly(GMimePart* part)
{
    // Reads the still-encoded stream, not the decoded content. The stream is rewound before and
    // after the copy, so its position is unchanged for later readers.
    if (g_mime_part_get_content_encoding(part) != GMIME_CONTENT_ENCODING_BASE64)
        return false;
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
    GMimeStream* raw = wrapper ? g_mime_data_wrapper_get_stream(wrapper) : nullptr;
    if (!raw)
        return false;
    GObjectRef<GMimeStream> copy(g_mime_stream_mem_new());
    g_mime_stream_reset(raw);
    if (g_mime_stream_write_to_stream(raw, copy.p) < 0)
        return false;
    g_mime_stream_reset(raw);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(copy.p));
    size_t symbols = 0;
    for (guint i = 0; i < bytes->len; ++i) {
        const unsigned char c = bytes->data[i];
        if (std::isalnum(c) || c == '+' || c == '/' || c == '=')
            ++symbols;
    }
    // Only base64 symbols and '=' padding are counted, not line breaks, and complete base64 is a
    // multiple of four symbols. Example: 1,001 symbols leave one over, so the part was cut.
    return symbols % 4 != 0;
}

// A leaf part: the file it is (named by headersOf), or the text of the message.
bool visitLeaf(GMimePart* part, GMimeObject* headersOf, Walk& walk)
{
    ReceivedPart leaf;
    if (GMimeContentType* type = g_mime_object_get_content_type(GMIME_OBJECT(part))) {
        leaf.mimeType = lower(takeString(g_mime_content_type_get_mime_type(type)));
        if (const char* charset = g_mime_content_type_get_parameter(type, "charset"))
            leaf.charset = charset;
    }
    if (!leafContent(part, &leaf.content))
        return walk.stop("cannot decode a part of the message");
    bool attached = false;
    // In visit, headersOf is the part itself; the name may come from its disposition or its type.
    leaf.fileName = givenFileName(headersOf, &attached);
    if (base64EndsEarly(part))
        return walk.stop("the message ends early: the base64 of " +
                         (leaf.fileName.empty() ? std::string("a part") : "\"" + leaf.fileName + "\"") + " is cut");
    // A part is text only if it is unnamed, not an attachment and of a text type. An unnamed
    // application/pdf becomes "attachment.pdf"; an unnamed part of unknown type whose bytes are
    // not recognized becomes "attachment".
    const bool text = leaf.fileName.empty() && !attached && isMessageText(leaf.mimeType);
    if (!text && leaf.fileName.empty())
        leaf.fileName = "attachment" + extensionFor(leaf.mimeType, leaf.content);
    // Copied before leaf is moved into the mail, because the text is scanned for uuencoded files
    // after it is added.
    std::string body = text ? leaf.content : std::string();
    if (!walk.add(std::move(leaf)))
        return false;
    // Text parts stay in the list with an empty file name, and each uuencoded block in them adds a
    // file after them.
    return body.empty() || uudecodedFiles(body, walk);
}

// Parses an entity of our own making (a header and a body) as a part.
GMimeObject* constructPart(const std::string& entity)
{
    // Parsed with the strict options, so a truncation warning here also reaches the flag parseMail
    // watches. The returned object belongs to the caller.
    GObjectRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(entity.data(), entity.size()));
    GObjectRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.p));
    return g_mime_parser_construct_part(parser.p, parserOptions().strict);
}

// A multipart whose header lacks the boundary: GMime keeps its whole body as the prologue.
// When the body shows a boundary line ("--something" that comes again), it is split there;
// otherwise the body is one file, decoded by the multipart's transfer encoding.
bool visitUnboundedMultipart(GMimeMultipart* multipart, int depth, Walk& walk)
{
    const char* prologue = g_mime_multipart_get_prologue(multipart);
    const std::string body = prologue ? prologue : "";
    // A blank prologue holds nothing to recover.
    if (body.find_first_not_of(" \t\r\n") == std::string::npos)
        return true;
    GMimeObject* object = GMIME_OBJECT(multipart);
    // When the type cannot be read, the rebuilt split is declared multipart/mixed.
    const std::string mimeType = [&] {
        GMimeContentType* type = g_mime_object_get_content_type(object);
        return type ? lower(takeString(g_mime_content_type_get_mime_type(type))) : std::string("multipart/mixed");
    }();
    {
        // The first line that starts with "--".
        size_t start = 0;
        // The candidate boundary is the first line starting with "--", at the very start of the
        // body or after a newline.
        if (body.compare(0, 2, "--") != 0) {
            start = body.find("\n--");
            if (start != std::string::npos)
                ++start;
        }
        if (start != std::string::npos) {
            size_t end = body.find('\n', start);
            std::string boundary = body.substr(start + 2, end == std::string::npos ? std::string::npos : end - start - 2);
            // Trailing CR and blanks go, then a closing "--": "--abc--" gives "abc", while "----"
            // keeps "--".
            while (!boundary.empty() && (boundary.back() == '\r' || boundary.back() == ' ' || boundary.back() == '\t'))
                boundary.pop_back();
            if (boundary.size() > 2 && boundary.compare(boundary.size() - 2, 2, "--") == 0)
                boundary.resize(boundary.size() - 2);
            // Usable only if non-empty, at most 200 characters, free of quotes and backslashes (it
            // goes into a quoted parameter), and seen again later in the body, so a lone dashed
            // line is not taken for a boundary.
            const bool usable = !boundary.empty() && boundary.size() <= 200 &&
                                boundary.find_first_of("\"\\") == std::string::npos &&
                                body.find("--" + boundary, start + 2 + boundary.size()) != std::string::npos;
            if (usable) {
                // The body is parsed again under a made-up header that names the boundary found.
                GObjectRef<GMimeObject> split(
                    constructPart("Content-Type: " + mimeType + "; boundary=\"" + boundary + "\"\r\n\r\n" + body));
                // A split without parts falls through to reading the body as one file. depth is
                // not raised here: the caller already counted this level.
                if (split.p && GMIME_IS_MULTIPART(split.p) && g_mime_multipart_get_count(GMIME_MULTIPART(split.p)) > 0)
                    return visit(split.p, depth, walk);
            }
        }
    }
    // The multipart's own transfer encoding decodes the body as a single file.
    std::string encoding = rawHeader(object, "Content-Transfer-Encoding");
    if (encoding.find_first_of("\r\n") != std::string::npos)
        encoding.clear();
    GObjectRef<GMimeObject> whole(constructPart(
        "Content-Type: application/octet-stream\r\n" +
        (encoding.empty() ? std::string() : "Content-Transfer-Encoding: " + encoding + "\r\n") + "\r\n" + body));
    if (!whole.p || !GMIME_IS_PART(whole.p))
        return walk.stop("cannot read a multipart without a boundary");
    ReceivedPart file;
    if (!leafContent(GMIME_PART(whole.p), &file.content))
        return walk.stop("cannot decode a part of the message");
    file.mimeType = "application/octet-stream";
    bool attached = false;
    // The name comes from the multipart's own headers. The type is always octet-stream, so without
    // a name the file is "attachment" unless its bytes are recognized.
    file.fileName = givenFileName(object, &attached);
    if (file.fileName.empty())
        file.fileName = "attachment" + extensionFor(file.mimeType, file.content);
    return walk.add(std::move(file));
}

bool visit(GMimeObject* object, int depth, Walk& walk)
{
    // Checked on entry to every node, before the depth limit.
    if (!walk.inTime())
        return false;
    // The top part is depth 0; with maxDepth 5, a node at depth 6 stops the walk.
    if (depth > walk.limits.maxDepth)
        return walk.stop("the message is nested deeper than " + std::to_string(walk.limits.maxDepth) + " levels");
    // A forwarded message: its files count as files of this one.
    if (GMIME_IS_MESSAGE_PART(object)) {
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        GMimeObject* top = inner ? g_mime_message_get_mime_part(inner) : nullptr;
        // A forwarded message without a body adds nothing and is not an error.
        return !top || visit(top, depth + 1, walk);
    }
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        // A multipart with no parts is handed to visitUnboundedMultipart, which reads its
        // prologue.
        if (count == 0)
            return visitUnboundedMultipart(multipart, depth + 1, walk);
        for (int i = 0; i < count; ++i)
            if (!visit(g_mime_multipart_get_part(multipart, i), depth + 1, walk))
                return false;
        return true;
    }
    if (GMIME_IS_PART(object))
        return visitLeaf(GMIME_PART(object), object, walk);
    // Any other kind of object adds nothing.
    return true;
}

}  // namespace

bool parseMail(const std::string& raw, ReceivedMail* mail, std::string* error, const ParseLimits& limits)
{
    *mail = ReceivedMail();
    // The size is checked before any parsing. Since the mail was reset just above, every early
    // failure leaves it empty.
    if (raw.size() > limits.maxBytes)
        return fail(error, "the message is larger than " + std::to_string(limits.maxBytes) + " bytes");
    // The deadline is fixed here, so header decoding counts against maxTime as well as the walk.
    Walk walk{limits, mail, std::chrono::steady_clock::now() + limits.maxTime, {}};
    const Options& options = parserOptions();
    GObjectRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(raw.data(), raw.size()));
    GObjectRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.p));
    g_mime_parser_set_format(parser.p, GMIME_FORMAT_MESSAGE);
    bool truncated = false;
    // Points the thread-local flag at truncated for the rest of this call and clears it on every
    // return.
    struct Watch {
        explicit Watch(bool* flag) { t_truncated = flag; }
        ~Watch() { t_truncated = nullptr; }
    } watch(&truncated);
    GObjectRef<GMimeMessage> message(g_mime_parser_construct_message(parser.p, options.strict));
    if (!message.p)
        return fail(error, "not a mail message");

    // Only the first mailbox is used, and group addresses are skipped. The display name, if any,
    // is made valid UTF-8; the address is stored as GMime gives it.
    const std::string fromHeader = mergeEncodedWords(rawHeader(GMIME_OBJECT(message.p), "From"));
    if (InternetAddressList* from = internet_address_list_parse(decodeOptions(fromHeader), fromHeader.c_str())) {
        for (int i = 0; i < internet_address_list_length(from); ++i) {
            InternetAddress* a = internet_address_list_get_address(from, i);
            if (INTERNET_ADDRESS_IS_MAILBOX(a)) {
                if (const char* name = internet_address_get_name(a))
                    mail->senderName = validUtf8(name);
                mail->senderAddress = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a));
                break;
            }
        }
        g_object_unref(from);
    }
    const std::string subject = mergeEncodedWords(rawHeader(GMIME_OBJECT(message.p), "Subject"));
    // An empty or missing subject leaves the field unset.
    if (!subject.empty())
        mail->subject = validUtf8(takeString(g_mime_utils_header_decode_text(decodeOptions(subject), subject.c_str())));
    // Header decoding can use up the time, so the deadline is checked before the walk starts.
    if (!walk.inTime())
        return fail(error, walk.failure);

    if (GMimeObject* top = g_mime_message_get_mime_part(message.p)) {
        if (GMimeContentType* type = g_mime_object_get_content_type(top))
            mail->mimeType = lower(takeString(g_mime_content_type_get_mime_type(type)));
        // Parts gathered before the failure are dropped, so the caller never gets a partial list.
        if (!visit(top, 0, walk)) {
            mail->parts.clear();
            return fail(error, walk.failure);
        }
    }
    // Checked after the walk because the flag can also be set while rebuilt parts are parsed; even
    // a walk that succeeded is then rejected.
    if (truncated) {
        mail->parts.clear();
        return fail(error, "the message ends early: a multipart part is not closed");
    }
    return true;
}

}  // namespace znet
