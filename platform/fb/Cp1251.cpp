/*
 * Converts between QString and single-byte code page 1251 text through two lookup tables built
 * once, on first use. The first maps each of the 256 bytes to a UTF-16 unit, filled from Qt's
 * windows-1251 decoder or from a built-in subset when that codec is missing. The second, with
 * 65536 entries, is derived from the first and maps back. Decoding and encoding then cost one
 * table index per character, and a character with no byte encodes as '?'.
 */
#include "platform/fb/Cp1251.h"

#include <QStringDecoder>

#include <array>

namespace zfb {
namespace {

struct Tables {
    std::array<char16_t, 256> decode{};
    std::array<unsigned char, 0x10000> encode{};  // 0 = no mapping (except for U+0000)
    Tables()
    {
        QStringDecoder decoder("windows-1251");
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            char16_t u = char16_t(b);
            if (b >= 0x80 && decoder.isValid()) {
                const QString s = decoder.decode(QByteArrayView(&byte, 1));
                // Each byte is decoded alone and the decoder is reset after it, so no state
                // carries into the next byte; a byte that yields no text is stored as '?'.
                u = s.isEmpty() ? u'?' : char16_t(s.at(0).unicode());
                decoder.resetState();
            }
            decode[b] = u;
        }
        if (!decoder.isValid()) {
            // Without the codec: the letters and the few signs the workspace uses.
            for (int b = 0xC0; b <= 0xFF; ++b)
                decode[b] = char16_t(0x0410 + (b - 0xC0));
            decode[0xA8] = 0x0401; decode[0xB8] = 0x0451;
            decode[0xAA] = 0x0404; decode[0xBA] = 0x0454;
            decode[0xAF] = 0x0407; decode[0xBF] = 0x0457;
            decode[0xB2] = 0x0406; decode[0xB3] = 0x0456;
            decode[0xA5] = 0x0490; decode[0xB4] = 0x0491;
            decode[0xB9] = 0x2116; decode[0xA0] = 0x00A0;
        }
        // Filled from the top down, so when two bytes decode to one character the lowest byte
        // wins. Bytes that decoded to '?' are left out, so '?' encodes only as itself. Byte 0 is
        // skipped, which keeps 0 meaning "no mapping".
        for (int b = 255; b >= 1; --b)
            if (decode[b] != u'?' || b == '?')
                encode[decode[b]] = static_cast<unsigned char>(b);
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

inline char encodeOne(char16_t c, const Tables& t)
{
    if (c < 0x80)
        return char(c);
    const unsigned char b = t.encode[c];
    return b ? char(b) : '?';
}

}  // namespace

QString fromCp1251(const char* data, int size)
{
    // A zero size with a non-null pointer gives an empty, non-null string; a null pointer or a
    // negative size gives a null QString.
    if (size <= 0)
        return QString(size == 0 && data ? QString(QLatin1String("")) : QString());
    const Tables& t = tables();
    QString out(size, Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    const auto* src = reinterpret_cast<const unsigned char*>(data);
    for (int i = 0; i < size; ++i)
        dst[i] = t.decode[src[i]];
    return out;
}

QByteArray toCp1251(const QString& text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    toCp1251(text, out.data(), int(out.size()));
    return out;
}

int toCp1251(const QString& text, char* out, int capacity)
{
    const Tables& t = tables();
    // At most capacity bytes are written, one per UTF-16 unit, so each half of a surrogate pair
    // becomes its own '?'.
    const int n = std::min<int>(int(text.size()), capacity);
    const char16_t* src = reinterpret_cast<const char16_t*>(text.constData());
    for (int i = 0; i < n; ++i)
        out[i] = encodeOne(src[i], t);
    return n;
}

}  // namespace zfb
