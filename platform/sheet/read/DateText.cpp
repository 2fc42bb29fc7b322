// Date texts: serial numbers to calendar parts, the plain date text, ISO 8601 dates and
// durations of XML workbooks.

#include "platform/sheet/read/NumberText.h"
#include "platform/sheet/read/NumberTextParts.h"

#include <charconv>
#include <cmath>

namespace zsheet {

namespace {

// Counts days from 1970-01-01 in the proleptic Gregorian calendar, with the year counted from
// March so that a leap day falls at its end. 1970-01-01 gives 0, and 1899-12-30 gives -25569.
long long daysFromCivil(long long y, unsigned m, unsigned d)
{
    // January and February are counted as part of the previous year.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Inverse of daysFromCivil: 0 gives 1970-01-01.
void civilFromDays(long long z, int& y, int& m, int& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

}  // namespace

DateTimeParts serialToParts(double serial, bool date1904)
{
    DateTimeParts p;
    // The negated comparison also turns NaN away; the parts then stay invalid.
    if (!(serial >= 0.0) || serial >= 2958466.0)
        return p;
    long long days = static_cast<long long>(std::floor(serial));
    // The fraction of the day becomes milliseconds, and those are rounded to whole seconds: 0.5
    // gives 43200000 ms, so 12:00:00. A fraction of 0.999999 gives 86399914 ms, which rounds to
    // 86400 s and rolls over to 0:00 of the next day.
    long long ms = std::llround((serial - static_cast<double>(days)) * 86400000.0);
    long long secs = (ms + 500) / 1000;
    if (secs >= 86400) {
        ++days;
        secs -= 86400;
        ms = 0;
    }
    p.millis = static_cast<int>(ms % 1000);
    long long z;
    // In the 1904 system serial 0 is 1904-01-01, with no missing day.
    if (date1904) {
        z = daysFromCivil(1904, 1, 1) + days;
    } else if (days == 60) {
        p.year = 1900;
        p.month = 2;
        p.day = 29;
        z = daysFromCivil(1900, 2, 28);  // weekday of the day that never was: near enough
        p.weekday = static_cast<int>(((z + 1 + 4) % 7 + 7) % 7);
        z = -1;
    } else if (days < 60) {
        // Below 60 the base is 1899-12-31, so serial 1 is 1900-01-01; from 61 the base is
        // 1899-12-30, which makes 61 come out as 1900-03-01.
        z = daysFromCivil(1899, 12, 31) + days;
    } else {
        z = daysFromCivil(1899, 12, 30) + days;
    }
    if (z != -1) {
        civilFromDays(z, p.year, p.month, p.day);
        // 1970-01-01, day 0, was a Thursday, so adding 4 makes 0 mean Sunday; the second modulo
        // keeps the result positive for negative z.
        p.weekday = static_cast<int>(((z + 4) % 7 + 7) % 7);
    }
    p.hour = static_cast<int>(secs / 3600);
    p.minute = static_cast<int>(secs / 60 % 60);
    p.second = static_cast<int>(secs % 60);
    p.valid = true;
    return p;
}

// Writes "dd.mm.yyyy", plus " h:mm:ss" only when the time is not midnight; the hour is not padded.
// Day 5, month 3, 14:07:09 gives "05.03.", then the year, then " 14:07:09". With timeOnly just the
// time is written.
std::string plainDate(const DateTimeParts& p, bool timeOnly)
{
    std::string out;
    auto time = [&] {
        out += std::to_string(p.hour);
        out.push_back(':');
        put2(out, p.minute);
        out.push_back(':');
        put2(out, p.second);
    };
    if (timeOnly) {
        time();
        return out;
    }
    put2(out, p.day);
    out.push_back('.');
    put2(out, p.month);
    out.push_back('.');
    out += std::to_string(p.year);
    if (p.hour || p.minute || p.second) {
        out.push_back(' ');
        time();
    }
    return out;
}

namespace {

// Requires exactly `digits` decimal digits; the check beforehand keeps from_chars from reading a
// sign, as in "-1".
bool takeInt(std::string_view& s, std::size_t digits, int& v)
{
    if (s.size() < digits)
        return false;
    for (std::size_t i = 0; i < digits; ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    const auto r = std::from_chars(s.data(), s.data() + digits, v);
    if (r.ec != std::errc() || r.ptr != s.data() + digits)
        return false;
    s.remove_prefix(digits);
    return true;
}

bool takeChar(std::string_view& s, char c)
{
    if (s.empty() || s.front() != c)
        return false;
    s.remove_prefix(1);
    return true;
}

}  // namespace

// Reads "YYYY-MM-DD" with an optional "Thh:mm" or "Thh:mm:ss[.fff]". Anything after that, such as
// a zone suffix, is ignored, and the day is not checked against the month's length.
bool parseIsoDateTime(std::string_view s, DateTimeParts& p)
{
    p = DateTimeParts{};
    if (!takeInt(s, 4, p.year) || !takeChar(s, '-') || !takeInt(s, 2, p.month) || !takeChar(s, '-') ||
        !takeInt(s, 2, p.day))
        return false;
    if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > 31)
        return false;
    if (takeChar(s, 'T')) {
        if (!takeInt(s, 2, p.hour) || !takeChar(s, ':') || !takeInt(s, 2, p.minute))
            return false;
        if (takeChar(s, ':')) {
            // Two digits, then perhaps a fraction: "05", "59.6" (a leap second reads as 59).
            if (s.size() < 2 || s[0] < '0' || s[0] > '9' || s[1] < '0' || s[1] > '9')
                return false;
            double sec = 0;
            // from_chars takes the fraction too: "59.6" rounds to 60, which is then held at 59.
            const auto r = std::from_chars(s.data(), s.data() + s.size(), sec, std::chars_format::fixed);
            if (r.ec != std::errc() || !(sec >= 0 && sec < 61))
                return false;
            p.second = std::min(static_cast<int>(sec + 0.5), 59);
        }
        if (p.hour > 23 || p.minute > 59)
            return false;
    }
    p.valid = true;
    return true;
}

// "PT1H30M" gives 5400 and "-P1DT2S" gives -86402. Years, months and weeks are refused, and so is
// an 'M' before the 'T', because they have no fixed length in seconds. "P" alone is refused as
// well.
bool parseIsoDuration(std::string_view s, long long& seconds)
{
    const bool negative = takeChar(s, '-');
    if (!takeChar(s, 'P'))
        return false;
    double total = 0;
    bool inTime = false;
    bool any = false;
    while (!s.empty()) {
        if (takeChar(s, 'T')) {
            inTime = true;
            continue;
        }
        double v = 0;
        const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        // A number must be followed by its unit letter, so a trailing "5" with no unit fails.
        if (r.ec != std::errc() || r.ptr == s.data() + s.size() || !(v >= 0 && v < 1e12))
            return false;
        const char unit = *r.ptr;
        s.remove_prefix(static_cast<std::size_t>(r.ptr - s.data()) + 1);
        if (!inTime && unit == 'D')
            total += v * 86400;
        else if (inTime && unit == 'H')
            total += v * 3600;
        else if (inTime && unit == 'M')
            total += v * 60;
        else if (inTime && unit == 'S')
            total += v;
        else
            return false;
        any = true;
    }
    if (!any)
        return false;
    // Rounding half up happens before the sign is applied, so -0.5 s becomes -1.
    seconds = static_cast<long long>(total + 0.5) * (negative ? -1 : 1);
    return true;
}

}  // namespace zsheet
