/*
 * Turns a raw fetched message into a ReceivedMail with GMime. parseMail builds the message with
 * options shared by the whole process and reads From and Subject from their raw header values
 * after mergeEncodedWords has repaired them. It then walks the parts with visitPart, which
 * collects the leaf parts and descends into forwarded messages. partFileName likewise re-parses
 * each part's file name from its raw headers, and validUtf8 reads any header text that is still
 * not UTF-8 with the fallback charsets. A Walk carries the target mail and the first decoding
 * failure through GMime's callback.
 */
#include "platform/net/MailParser.h"

#include "platform/net/MimeText.h"

#include <gmime/gmime.h>

#include <cctype>
#include <mutex>

namespace znet {

namespace {

// Owns one GObject reference and drops it when it goes out of scope. Copying is deleted so the
// same reference can never be released twice, and a null pointer is allowed and simply not
// released.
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

// The options are created once for the process, on the first call from any thread. g_mime_init
// runs inside the same call_once, so GMime is initialised before any options exist. The returned
// pointer is shared by every later parse and is never freed.
GMimeParserOptions* parserOptions()
{
    static GMimeParserOptions* options = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        g_mime_init();
        options = g_mime_parser_options_new();
        // Suppliers' mailers often put raw Windows-1251 bytes in headers.
        const char* fallback[] = {"UTF-8", "windows-1251", nullptr};
        g_mime_parser_options_set_fallback_charsets(options, fallback);
        // Both modes are set to loose so that GMime still decodes the header values of mailers
        // that do not keep to the RFCs, where it can.
        g_mime_parser_options_set_rfc2047_compliance_mode(options, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_parameter_compliance_mode(options, GMIME_RFC_COMPLIANCE_LOOSE);
    });
    return options;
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
    // Unfolding drops only CR and LF, so the blank that starts a continuation line stays and
    // separates the joined text. Blanks at both ends are then trimmed, and a value made only of
    // blanks gives empty.
    std::string value;
    for (const char* c = raw; *c; ++c)
        if (*c != '\r' && *c != '\n')
            value.push_back(*c);
    const size_t first = value.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return value.substr(first, value.find_last_not_of(" \t") - first + 1);
}

// Takes ownership of a string allocated by GLib and frees it; a null pointer yields an empty
// string.
std::string takeString(char* s)
{
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

// Raw 8-bit text GMime left undecoded (names in quotes without encoded words), read with
// the fallback charsets.
std::string validUtf8(std::string text, GMimeParserOptions* options)
{
    // Valid UTF-8 comes back unchanged. Anything else is decoded by GMime with the fallback
    // charsets set in parserOptions, so raw Windows-1251 bytes come back as Cyrillic UTF-8.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return text;
    return takeString(g_mime_utils_decode_8bit(options, text.data(), text.size()));
}

// The file name of a leaf part, decoded, from its own (repaired) header values;
// "attachment" for a part attached without a name.
std::string partFileName(GMimeObject* part, GMimeParserOptions* options)
{
    // Remembers whether the part is marked as an attachment. That decides the default name even
    // when the disposition carries no filename and the Content-Type name is looked up next.
    bool attached = false;
    const std::string disposition = rawHeader(part, "Content-Disposition");
    // The raw header is parsed here instead of the value GMime already holds, so that the
    // parameters are decoded from the merged encoded words.
    if (!disposition.empty()) {
        const std::string repaired = mergeEncodedWords(disposition);
        GMimeContentDisposition* d = g_mime_content_disposition_parse(options, repaired.c_str());
        if (d) {
            attached = g_mime_content_disposition_is_attachment(d);
            const char* name = g_mime_content_disposition_get_parameter(d, "filename");
            std::string result = name ? name : "";
            g_object_unref(d);
            // An empty filename counts as missing, so Content-Type's name is tried next.
            if (!result.empty())
                return result;
        }
    }
    const std::string type = rawHeader(part, "Content-Type");
    if (!type.empty()) {
        const std::string repaired = mergeEncodedWords(type);
        GMimeContentType* t = g_mime_content_type_parse(options, repaired.c_str());
        if (t) {
            const char* name = g_mime_content_type_get_parameter(t, "name");
            std::string result = name ? name : "";
            g_object_unref(t);
            if (!result.empty())
                return result;
        }
    }
    // A part that is inline, or has no disposition at all, and carries no name gets an empty name,
    // which marks it as no file.
    return attached ? "attachment" : std::string();
}

// State passed through the void-pointer argument of GMime's callback: the parser options, the mail
// to fill and the first failure.
struct Walk {
    GMimeParserOptions* options;
    ReceivedMail* mail;
    // The foreach walk cannot be stopped from the callback. After a failure every later call
    // returns at once, and the first failure text is kept.
    bool failed = false;
    std::string failure;
};

void visitPart(GMimeObject* /*parent*/, GMimeObject* part, gpointer data)
{
    auto* walk = static_cast<Walk*>(data);
    if (walk->failed)
        return;
    // A forwarded message: its files count as files of this one.
    if (GMIME_IS_MESSAGE_PART(part)) {
        if (GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part)))
            g_mime_message_foreach(inner, visitPart, data);
        return;
    }
    // Multiparts are visited as well; only leaf parts become entries.
    if (!GMIME_IS_PART(part))
        return;
    ReceivedPart file;
    file.fileName = validUtf8(partFileName(part, walk->options), walk->options);
    // The MIME type is lowercased so that callers can compare it directly; the charset is kept as
    // declared.
    if (GMimeContentType* type = g_mime_object_get_content_type(part)) {
        file.mimeType = takeString(g_mime_content_type_get_mime_type(type));
        for (char& c : file.mimeType)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (const char* charset = g_mime_content_type_get_parameter(type, "charset"))
            file.charset = charset;
    }
    // A part without content still gets an entry, with empty content.
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
    if (content) {
        // Writing the data wrapper to a memory stream yields the content with its transfer
        // encoding undone.
        GObjectRef<GMimeStream> stream(g_mime_stream_mem_new());
        if (g_mime_data_wrapper_write_to_stream(content, stream.p) < 0) {
            walk->failed = true;
            walk->failure = "cannot decode a part of the message";
            return;
        }
        GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.p));
        // The bytes are copied out before the stream reference is dropped at the end of this
        // block, because the byte array belongs to the stream.
        file.content.assign(reinterpret_cast<const char*>(bytes->data), bytes->len);
    }
    walk->mail->parts.push_back(std::move(file));
}

}  // namespace

// *mail is reset first, so nothing from an earlier call remains in it. Parts collected before a
// decoding failure do stay in it.
bool parseMail(const std::string& raw, ReceivedMail* mail, Error* error)
{
    *mail = ReceivedMail();
    GMimeParserOptions* options = parserOptions();
    GObjectRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(raw.data(), raw.size()));
    GObjectRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.p));
    // The parser is told to expect a single message with its headers.
    g_mime_parser_set_format(parser.p, GMIME_FORMAT_MESSAGE);
    GObjectRef<GMimeMessage> message(g_mime_parser_construct_message(parser.p, options));
    if (!message.p)
        return fail(error, ErrorKind::Format, "not a mail message");

    // Only the first mailbox of From is taken and group entries are skipped. A missing From, or
    // one that does not parse, leaves the sender fields empty.
    const std::string fromHeader = rawHeader(GMIME_OBJECT(message.p), "From");
    if (InternetAddressList* from = internet_address_list_parse(options, mergeEncodedWords(fromHeader).c_str())) {
        for (int i = 0; i < internet_address_list_length(from); ++i) {
            InternetAddress* a = internet_address_list_get_address(from, i);
            if (INTERNET_ADDRESS_IS_MAILBOX(a)) {
                if (const char* name = internet_address_get_name(a))
                    mail->senderName = validUtf8(name, options);
                mail->senderAddress = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a));
                break;
            }
        }
        g_object_unref(from);
    }
    const std::string subject = rawHeader(GMIME_OBJECT(message.p), "Subject");
    // An absent Subject leaves subject empty. Otherwise the encoded words are decoded after
    // merging, and any raw 8-bit bytes left over go through validUtf8.
    if (!subject.empty())
        mail->subject = validUtf8(
            takeString(g_mime_utils_header_decode_text(options, mergeEncodedWords(subject).c_str())), options);

    // The message's own type is the type of its top part, lowercased like those of the parts.
    if (GMimeObject* top = g_mime_message_get_mime_part(message.p)) {
        if (GMimeContentType* type = g_mime_object_get_content_type(top)) {
            mail->mimeType = takeString(g_mime_content_type_get_mime_type(type));
            for (char& c : mail->mimeType)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    Walk walk{options, mail, false, {}};
    g_mime_message_foreach(message.p, visitPart, &walk);
    if (walk.failed)
        return fail(error, ErrorKind::Format, walk.failure);
    return true;
}

}  // namespace znet
