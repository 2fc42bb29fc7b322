// Number texts: the UTF-8 helper, decimal digits of a double and the plain number text.

#include "platform/sheet/read/NumberText.h"
#include "platform/sheet/read/NumberTextParts.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace zsheet {

// Turns numbers into cell text and encodes code points as UTF-8. Decimal::of reduces a double to
// at most 15 significant digits plus a point position. roundTo rounds those digits half up at a
// given decimal. intDigits and fracDigits spell the two sides of the point, padding with zeros
// where the point lies outside the stored digits. plainNumber first tries the shortest fixed text
// of the double and otherwise falls back to a Decimal, using E notation only when the point lies
// past 21 digits or before -14.
void appendUtf8(std::string& out, char32_t c)
{
    // Surrogate code points have no valid UTF-8 form, so they are written as U+FFFD.
    if (c >= 0xD800 && c <= 0xDFFF)
        c = 0xFFFD;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x110000) {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        // Values past the Unicode range get a fixed three-byte replacement sequence instead of a
        // longer encoding.
        out += "\xEF\xBF\xBD";
    }
}

// ---------------------------------------------------------------------------------------
// Decimal digits

Decimal Decimal::of(double v)
{
    Decimal d;
    // NaN (the only value unequal to itself), zero and infinities all give an empty, positive
    // Decimal, which isZero reports.
    if (!(v == v) || v == 0.0 || std::isinf(v))
        return d;
    d.negative = v < 0;
    char buf[64];
    // 15 significant digits: one before the point, 14 after.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 14);
    const char* p = buf;
    const char* end = res.ptr;
    while (p < end && *p != 'e') {
        if (*p >= '0' && *p <= '9')
            d.digits.push_back(*p);
        ++p;
    }
    int exp = 0;
    // from_chars accepts a leading minus but not a plus, so the plus of a positive exponent is
    // skipped first.
    if (p < end && *p == 'e') {
        ++p;
        if (p < end && *p == '+')
            ++p;
        std::from_chars(p, end, exp);
    }
    // Scientific text has one digit before the point, so the point sits one past the exponent:
    // 1234.5 gives "1.23450000000000e+03", then digits 12345 and point 4.
    d.point = exp + 1;
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

void Decimal::roundTo(int decimals)
{
    const long keepL = static_cast<long>(point) + decimals;
    if (keepL >= static_cast<long>(digits.size()))
        return;
    // A negative keep means the first digit lies at least two places past the rounding place, so
    // the value rounds to zero: 0.004 (digits 4, point -2) to one decimal gives keep -1.
    if (keepL < 0) {
        digits.clear();
        return;
    }
    const std::size_t keep = static_cast<std::size_t>(keepL);
    const bool up = digits[keep] >= '5';
    digits.resize(keep);
    // The carry runs right to left through nines; if it passes the first digit, a 1 goes in front
    // and the point moves: 999.5 (digits 9995, point 3) to 0 decimals gives 1000, stored as digits
    // 1, point 4.
    if (up) {
        std::size_t i = digits.size();
        bool carry = true;
        while (carry && i > 0) {
            --i;
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                carry = false;
            }
        }
        if (carry) {
            digits.insert(digits.begin(), '1');
            ++point;
        }
    }
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
}

std::string intDigits(const Decimal& d)
{
    std::string s;
    for (int i = 0; i < d.point; ++i)
        s.push_back(i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(i)] : '0');
    return s;
}

std::string fracDigits(const Decimal& d, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i) {
        const int idx = d.point + i;
        // Positions before the first digit are zeros too: digits 5 with point -1 (0.05) and count
        // 2 give 05.
        s.push_back(idx >= 0 && idx < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(idx)] : '0');
    }
    return s;
}

namespace {

std::string allFracDigits(const Decimal& d)
{
    const int n = static_cast<int>(d.digits.size()) - d.point;
    return n > 0 ? fracDigits(d, n) : std::string();
}

}  // namespace

std::string plainNumber(double v, char decimalPoint)
{
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v < 0 ? "-INF" : "INF";
    // Most cells hold whole numbers or short decimals: their shortest text is already the
    // 15-digit text (a shortest form of at most 15 digits is the nearest 15-digit decimal).
    if (std::fabs(v) < 1e15 && std::fabs(v) >= 1e-5) {
        char buf[40];
        const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
        if (res.ec == std::errc()) {
            // Counts significant digits from the first nonzero one, so the leading zeros of
            // 0.000123 are not counted while the zeros of 1200 are.
            int digits = 0;
            bool leading = true;
            for (const char* p = buf; p < res.ptr; ++p) {
                if (*p >= '1' && *p <= '9')
                    leading = false;
                if (*p >= '0' && *p <= '9' && !leading)
                    ++digits;
            }
            if (digits <= 15) {
                std::string out(buf, res.ptr);
                if (decimalPoint != '.')
                    for (char& c : out)
                        if (c == '.')
                            c = decimalPoint;
                return out;
            }
        }
    }
    const Decimal d = Decimal::of(v);
    if (d.isZero())
        return "0";
    std::string out;
    if (d.negative)
        out.push_back('-');
    // Example: 1.5e22 has digits 15 and point 23, giving 1.5E+22; a single digit gets no decimal
    // point.
    if (d.point > 21 || d.point < -14) {
        out.push_back(d.digits[0]);
        if (d.digits.size() > 1) {
            out.push_back(decimalPoint);
            out.append(d.digits, 1, std::string::npos);
        }
        const int e = d.point - 1;
        out += e < 0 ? "E-" : "E+";
        out += std::to_string(std::abs(e));
        return out;
    }
    const std::string ip = intDigits(d);
    // Values below 1 have no integer digits, so a 0 is written before the point.
    out += ip.empty() ? "0" : ip;
    const std::string fp = allFracDigits(d);
    if (!fp.empty()) {
        out.push_back(decimalPoint);
        out += fp;
    }
    return out;
}

}  // namespace zsheet
