/*
 * Builds the header texts of outgoing mail: RFC 2047 encoded words, mailboxes, RFC 2231 file name
 * parameters, dates and Message-IDs. It also splits typed address lists, and all of these share a
 * small base64 encoder. For fetched mail, mergeEncodedWords scans a header value with
 * readEncodedWord, whose Lookahead keeps the next '?' and "?=" across the calls of one scan. Each
 * word is decoded with base64Decode or qDecode, and each run of same-charset words is re-encoded
 * as one base64 word. encodeWords converts one character at a time with convertFromUtf8, so no
 * word splits a character.
 */
#include "platform/net/MimeText.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace znet {

namespace {

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps one character of the base64 alphabet to its 6-bit value, and gives -1 for anything else,
// '=' included.
int base64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// The accumulator is unsigned, so when it overflows it only loses bits that were already written
// out. A byte is emitted each time 8 or more bits are held. "YWI=" supplies 18 bits, which give
// two bytes "ab", and the 2 bits left over are discarded.
std::string base64Decode(std::string_view text)
{
    std::string out;
    unsigned int bits = 0;
    int count = 0;
    for (unsigned char c : text) {
        const int v = base64Value(c);
        if (v < 0)
            continue;  // padding and stray characters
        bits = (bits << 6) | static_cast<unsigned int>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return out;
}

int hexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<unsigned char>(std::toupper(c));
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// '_' stands for a space and "=XY" for one byte. An '=' without two hex digits after it is kept as
// it is, so "a_b=3Dc" gives "a b=c" and "=4" stays "=4".
std::string qDecode(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_') {
            out.push_back(' ');
        } else if (c == '=' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

bool isPrintableAscii(std::string_view s)
{
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}

// Length in bytes of the UTF-8 sequence that starts with c (1 for anything unexpected).
size_t utf8Length(unsigned char c)
{
    // Lead bytes 0xF0-0xF7 start four bytes, 0xE0-0xEF three and 0xC0-0xDF two. Continuation bytes
    // 0x80-0xBF and bytes 0xF8-0xFF count as one, so a scan always advances.
    if (c >= 0xF0 && c < 0xF8)
        return 4;
    if (c >= 0xE0)
        return c < 0xF0 ? 3 : 1;
    if (c >= 0xC0)
        return 2;
    return 1;
}

// One encoded word found in a header value: its span in the scanned text and its decoded bytes,
// still in its own charset.
struct EncodedWord {
    size_t begin = 0;
    size_t end = 0;  // one past "?="
    std::string charset;
    std::string bytes;  // decoded
};

// Where the next "?" and "?=" of a header value lie, remembered between the calls of one
// scan: the positions asked for only grow, so each byte is searched once, and a long
// header of words that never close costs no more than its length.
struct Lookahead {
    std::string_view s;
    size_t questionFrom = 0, question = 0;  // the first '?' at or after questionFrom
    size_t closeFrom = 0, close = 0;        // the first "?=" at or after closeFrom
    bool haveQuestion = false, haveClose = false;

    // Searches again only when the kept answer does not apply to from. That is when nothing was
    // searched yet, when from lies before the place the search started, or when the '?' found lies
    // before from. A kept npos stays valid for any later from.
    size_t nextQuestion(size_t from)
    {
        if (!haveQuestion || from < questionFrom || (question != std::string_view::npos && question < from)) {
            question = s.find('?', from);
            questionFrom = from;
            haveQuestion = true;
        }
        return question;
    }
    size_t nextClose(size_t from)
    {
        if (!haveClose || from < closeFrom || (close != std::string_view::npos && close < from)) {
            close = s.find("?=", from);
            closeFrom = from;
            haveClose = true;
        }
        return close;
    }
};

// Reads an encoded-word starting at pos ("=?charset?B?text?="); false if there is none.
bool readEncodedWord(Lookahead& look, size_t pos, EncodedWord* word)
{
    const std::string_view s = look.s;
    // The charset is everything between "=?" and the next '?', and the encoding letter must be
    // followed directly by another '?'. "=?UTF-8?Q?a?=" gives charset "UTF-8", encoding Q and text
    // "a".
    if (s.substr(pos, 2) != "=?")
        return false;
    const size_t q1 = look.nextQuestion(pos + 2);
    if (q1 == std::string_view::npos || q1 + 2 >= s.size() || s[q1 + 2] != '?')
        return false;
    const char encoding = static_cast<char>(std::toupper(static_cast<unsigned char>(s[q1 + 1])));
    if (encoding != 'B' && encoding != 'Q')
        return false;
    const size_t textBegin = q1 + 3;
    const size_t close = look.nextClose(textBegin);
    if (close == std::string_view::npos)
        return false;
    const std::string_view charset = s.substr(pos + 2, q1 - pos - 2);
    // A charset with a blank, a control character or a quote means the "=?" did not start a word,
    // and the scan goes on one byte later.
    for (unsigned char c : charset)
        if (c <= ' ' || c == '"')
            return false;
    // The text holds no blank and no '?', so this stops at the first of them.
    for (size_t i = textBegin; i < close; ++i)
        if (static_cast<unsigned char>(s[i]) <= ' ' || s[i] == '?')
            return false;
    const std::string_view text = s.substr(textBegin, close - textBegin);
    word->begin = pos;
    word->end = close + 2;
    word->charset.assign(charset);
    word->bytes = encoding == 'B' ? base64Decode(text) : qDecode(text);
    return true;
}

// Charset names are compared case-insensitively in ASCII, so "utf-8" and "UTF-8" words merge.
bool sameCharset(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

// Base64 with '=' padding. Each full group of three bytes gives four characters, and a tail of one
// or two bytes is padded: "a" gives "YQ==" and "ab" gives "YWI=".
std::string base64(std::string_view bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned int v = (static_cast<unsigned char>(bytes[i]) << 16) |
                               (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                               static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(kBase64[(v >> 18) & 63]);
        out.push_back(kBase64[(v >> 12) & 63]);
        out.push_back(kBase64[(v >> 6) & 63]);
        out.push_back(kBase64[v & 63]);
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned int v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2)
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out.push_back(kBase64[(v >> 18) & 63]);
        out.push_back(kBase64[(v >> 12) & 63]);
        out.push_back(rest == 2 ? kBase64[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

bool convertFromUtf8(std::string_view utf8, const char* charset, std::string* out)
{
    out->clear();
    if (utf8.empty())
        return true;
    // When iconv_open fails, as it does for an unknown charset name, the result is false, just as
    // for an unconvertible character.
    iconv_t cd = ::iconv_open(charset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // The input is copied because iconv takes a non-const input pointer.
    std::string input(utf8);
    char* in = input.data();
    size_t inLeft = input.size();
    // One iconv call writes into a buffer of four bytes per input byte plus 16. Any input left
    // over, whatever made iconv stop, makes the conversion fail rather than return part of the
    // text.
    std::string buffer(input.size() * 4 + 16, '\0');
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    const size_t r = ::iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    ::iconv_close(cd);
    if (r == static_cast<size_t>(-1) || inLeft != 0)
        return false;
    out->assign(buffer.data(), buffer.size() - outLeft);
    return true;
}

bool encodeWords(std::string_view utf8, const char* charset, std::string* out)
{
    // A word is the prefix, the base64 text and "?=", at most 75 characters in all. For "UTF-8"
    // the prefix has 10 characters, so maxRaw is (75 - 12) / 4 * 3 = 45 raw bytes. Those encode to
    // 60 characters, 72 with prefix and closing.
    const std::string prefix = std::string("=?") + charset + "?B?";
    const size_t overhead = prefix.size() + 2;
    const size_t maxRaw = (75 - overhead) / 4 * 3;
    out->clear();
    std::string raw;
    auto flush = [&] {
        if (raw.empty())
            return;
        if (!out->empty())
            out->append("\r\n ");
        out->append(prefix).append(base64(raw)).append("?=");
        raw.clear();
    };
    size_t i = 0;
    while (i < utf8.size()) {
        // Each UTF-8 sequence is converted alone and whole, and the word is flushed before a
        // character would cross its limit. A sequence cut short at the end of the text is passed
        // as it is and fails to convert.
        const size_t len = std::min(utf8Length(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
        std::string converted;
        if (!convertFromUtf8(utf8.substr(i, len), charset, &converted))
            return false;
        if (raw.size() + converted.size() > maxRaw)
            flush();
        raw += converted;
        i += len;
    }
    flush();
    // Empty text still yields one empty word rather than an empty string.
    if (out->empty())
        out->assign(prefix + "?=");
    return true;
}

std::string headerText(std::string_view utf8)
{
    // Text of 900 bytes or more is encoded even when it is plain ASCII. It then comes out folded
    // into words of at most 75 characters rather than one over-long line.
    if (isPrintableAscii(utf8) && utf8.find("=?") == std::string_view::npos && utf8.size() < 900)
        return std::string(utf8);
    std::string out;
    if (!encodeWords(utf8, "UTF-8", &out)) {
        // Not valid UTF-8: keep the printable ASCII part rather than send broken bytes.
        std::string ascii;
        for (unsigned char c : utf8)
            if (c >= 0x20 && c <= 0x7E)
                ascii.push_back(static_cast<char>(c));
        return ascii;
    }
    return out;
}

std::string mailbox(std::string_view nameUtf8, std::string_view address)
{
    // With no name, only the address is written, without angle brackets.
    if (nameUtf8.empty())
        return std::string(address);
    std::string name;
    if (isPrintableAscii(nameUtf8) && nameUtf8.find("=?") == std::string_view::npos) {
        // A printable ASCII name with none of these specials goes bare. Otherwise it is quoted,
        // with '"' and '\' escaped, so Smith, J. becomes "Smith, J.".
        if (nameUtf8.find_first_of("()<>[]:;@\\,.\"") == std::string_view::npos) {
            name.assign(nameUtf8);
        } else {
            name = "\"";
            for (char c : nameUtf8) {
                if (c == '"' || c == '\\')
                    name.push_back('\\');
                name.push_back(c);
            }
            name += "\"";
        }
    } else {
        // Non-ASCII names become UTF-8 encoded words, and so do ASCII names containing "=?", which
        // could otherwise be read as encoded words.
        name = headerText(nameUtf8);
    }
    return name + " <" + std::string(address) + ">";
}

bool isPlainAddress(std::string_view address)
{
    if (address.empty())
        return false;
    // Byte 0 is already rejected by the first test. That matters because strchr would also find
    // the terminating null of its set.
    for (unsigned char c : address) {
        if (c <= 0x20 || c == 0x7F)
            return false;
        if (std::strchr("<>()[],;:\"\\", c))
            return false;
    }
    return true;
}

std::vector<ListedAddress> splitAddressList(std::string_view list)
{
    std::vector<std::string> elements;
    std::string current;
    bool quoted = false;
    int angle = 0;
    // Inside quotes, a backslash and the character after it are copied together, so an escaped
    // quote does not end the quoted string. A '>' with no open '<' is kept as text. Commas and
    // semicolons split only outside quotes and brackets, and the last element is pushed after the
    // loop even when it is empty.
    for (size_t i = 0; i < list.size(); ++i) {
        const char c = list[i];
        if (quoted && c == '\\' && i + 1 < list.size()) {
            current.push_back(c);
            current.push_back(list[++i]);
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '<')
            ++angle;
        else if (!quoted && c == '>' && angle > 0)
            --angle;
        if (!quoted && angle == 0 && (c == ',' || c == ';')) {
            elements.push_back(current);
            current.clear();
            continue;
        }
        current.push_back(c);
    }
    elements.push_back(current);

    auto trim = [](std::string s) {
        const size_t first = s.find_first_not_of(" \t\r\n");
        if (first == std::string::npos)
            return std::string();
        return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
    };
    std::vector<ListedAddress> result;
    for (const std::string& raw : elements) {
        const std::string e = trim(raw);
        if (e.empty())
            continue;
        ListedAddress a;
        // The angle bracket that opens the address is the last one outside quotes.
        size_t open = std::string::npos;
        bool q = false;
        for (size_t i = 0; i < e.size(); ++i) {
            if (e[i] == '\\' && q) {
                ++i;
                continue;
            }
            if (e[i] == '"')
                q = !q;
            else if (!q && e[i] == '<')
                open = i;
        }
        // The address is what lies between that '<' and the next '>', or up to the end when no '>'
        // follows. The text before the '<' becomes the name.
        if (open != std::string::npos) {
            const size_t close = e.find('>', open);
            a.address = trim(e.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1));
            std::string name = trim(e.substr(0, open));
            // A quoted name loses its quotes and its backslash escapes, but a backslash just
            // before the closing quote is kept as a character.
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
                std::string unquoted;
                for (size_t i = 1; i + 1 < name.size(); ++i) {
                    if (name[i] == '\\' && i + 2 < name.size())
                        ++i;
                    unquoted.push_back(name[i]);
                }
                name = unquoted;
            }
            a.name = name;
        } else {
            // An element without an opening angle bracket is taken whole as the address, with an
            // empty name.
            a.address = e;
        }
        result.push_back(a);
    }
    return result;
}

std::string fileNameParameter(std::string_view nameUtf8, std::string_view parameter)
{
    const std::string param(parameter);
    // Short printable ASCII names without quotes or backslashes go as a plain quoted parameter,
    // which needs no escaping.
    if (isPrintableAscii(nameUtf8) && nameUtf8.find_first_of("\"\\") == std::string_view::npos &&
        nameUtf8.size() < 60)
        return "; " + param + "=\"" + std::string(nameUtf8) + "\"";

    // attr-char of RFC 2231 / RFC 5987; everything else is percent-encoded.
    auto plain = [](unsigned char c) {
        return std::isalnum(c) || std::strchr("!#$&+-.^_`|~", c) != nullptr;
    };
    std::vector<std::string> pieces;  // one encoded character each
    for (unsigned char c : nameUtf8) {
        // Byte 0 is tested on its own because strchr would match the terminating null of its set.
        if (plain(c) && c != 0) {
            pieces.emplace_back(1, static_cast<char>(c));
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            pieces.emplace_back(hex);
        }
    }
    // A segment holds at most 60 characters, and a piece is never split, so a "%D0" stays whole.
    // Only the first segment carries the "UTF-8''" prefix. For example, 70 ASCII letters (too long
    // for the plain form) put the prefix and 53 letters in filename*0* and the other 17 letters in
    // filename*1*.
    std::vector<std::string> segments(1, "UTF-8''");
    for (const std::string& p : pieces) {
        if (segments.back().size() + p.size() > 60)
            segments.emplace_back();
        segments.back() += p;
    }
    // A single segment gets no continuation number: filename*=UTF-8''...
    if (segments.size() == 1)
        return ";\r\n " + param + "*=" + segments[0];
    std::string out;
    for (size_t i = 0; i < segments.size(); ++i)
        out += ";\r\n " + param + "*" + std::to_string(i) + "*=" + segments[i];
    return out;
}

std::string mailDate(std::time_t when)
{
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm t{};
    ::localtime_r(&when, &t);
    // tm_gmtoff is in seconds east of UTC. 10800 becomes 180 minutes and prints as "+0300", and
    // -16200 prints as "-0430".
    long offset = t.tm_gmtoff / 60;
    const char sign = offset < 0 ? '-' : '+';
    if (offset < 0)
        offset = -offset;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s, %d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[t.tm_wday], t.tm_mday,
                  months[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec, sign, offset / 60,
                  offset % 60);
    return buffer;
}

std::string newMessageId(std::string_view senderAddress)
{
    // The domain is what follows the last '@'. It is used only when it is non-empty and made of
    // ASCII letters, digits, dots and hyphens; otherwise "localhost" is used.
    std::string domain;
    const size_t at = senderAddress.rfind('@');
    if (at != std::string_view::npos)
        domain.assign(senderAddress.substr(at + 1));
    bool usable = !domain.empty();
    for (unsigned char c : domain)
        if (!(std::isalnum(c) || c == '.' || c == '-'))
            usable = false;
    if (!usable)
        domain = "localhost";
    // The left part is three numbers from std::random_device in hex (at least eight digits each),
    // a dot and the current time in seconds.
    std::random_device random;
    char id[64];
    std::snprintf(id, sizeof id, "%08x%08x%08x.%lld", random(), random(), random(),
                  static_cast<long long>(std::time(nullptr)));
    std::string result = "<";
    result.append(id).append("@").append(domain).append(">");
    return result;
}

std::string mergeEncodedWords(std::string_view s)
{
    std::string out;
    Lookahead look{s};
    size_t pos = 0;
    // Bytes that do not start a word are copied one by one. Each word is read once, because pos
    // then jumps past its whole run.
    while (pos < s.size()) {
        EncodedWord first;
        if (!readEncodedWord(look, pos, &first)) {
            out.push_back(s[pos++]);
            continue;
        }
        // Collect the run of words of the same charset separated only by blanks.
        std::string bytes = first.bytes;
        size_t end = first.end;
        int words = 1;
        for (;;) {
            // Blanks and line breaks between the words of a run are dropped. A run ends at a word
            // that follows with no blank between, at a word in another charset, and at anything
            // that is not a word.
            size_t next = end;
            while (next < s.size() && (s[next] == ' ' || s[next] == '\t' || s[next] == '\r' || s[next] == '\n'))
                ++next;
            EncodedWord word;
            if (next == end || !readEncodedWord(look, next, &word) || !sameCharset(word.charset, first.charset))
                break;
            bytes += word.bytes;
            end = word.end;
            ++words;
        }
        // A lone word is copied untouched and keeps its Q or B form. A run is decoded, joined and
        // re-encoded as one B word with the first word's spelling of the charset, so
        // "=?utf-8?Q?a?= =?UTF-8?Q?b?=" becomes "=?utf-8?B?YWI=?=".
        if (words == 1)
            out.append(s.substr(first.begin, first.end - first.begin));
        else
            out += "=?" + first.charset + "?B?" + base64(bytes) + "?=";
        pos = end;
    }
    return out;
}

}  // namespace znet
