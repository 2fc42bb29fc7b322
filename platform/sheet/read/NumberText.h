#pragma once
// Number and date texts of spreadsheet cells: the plain form the loader parses and the
// shown form the spreadsheet program displays (number format codes applied).

#include "platform/sheet/read/SheetRead.h"

#include <string>
#include <string_view>
#include <vector>

namespace zsheet {

// A number rounded to 15 significant digits as people see it: digits without leading or
// trailing zeros, the decimal point after `point` digits (may be <= 0 or past the end).
struct Decimal {
    bool negative = false;
    std::string digits;
    int point = 0;
    static Decimal of(double v);
    // Rounds half up (away from zero) to n decimals.
    void roundTo(int decimals);
    bool isZero() const { return digits.empty(); }
};

// 4820000000017, 0.3, -12.5 (15 significant digits, scientific only past 1E+21 / 1E-15).
std::string plainNumber(double v, char decimalPoint = '.');

// A date serial number in the workbook's date system.
struct DateTimeParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
    int millis = 0;
    int weekday = 0;  // 0 = Sunday
    bool valid = false;
};
DateTimeParts serialToParts(double serial, bool date1904);
// dd.MM.yyyy, with " H:mm:ss" when the time is not midnight; H:mm:ss for a time-only format.
std::string plainDate(const DateTimeParts& p, bool timeOnly);

// ISO 8601 texts of XML workbooks: "2025-01-31" or "2025-01-31T10:15:00(.5)"; a duration
// "PT13H30M00S" (also with days, "P1DT2H") as whole seconds. False when malformed.
bool parseIsoDateTime(std::string_view text, DateTimeParts& out);
bool parseIsoDuration(std::string_view text, long long& seconds);

// A number format code, split and classified once, applied to many cells.
class NumberFormat {
public:
    NumberFormat() = default;
    explicit NumberFormat(std::string_view code);

    bool isGeneral() const { return m_general; }
    bool isDate() const { return m_date; }          // the first section shows a date or time
    bool isTimeOnly() const { return m_timeOnly; }  // ... and no day, month or year
    bool isText() const { return m_text; }

    std::string showNumber(double v, bool date1904, const ReadOptions& opt) const;
    std::string showText(std::string_view text) const;  // cut a little past kMaxCellChars
    bool changesText() const;  // false when showText gives every text back as it is

    struct Token {
        enum Kind { Literal, Digit0, DigitHash, DigitQ, Point, Percent, Exp, Text, Year, Month, Day, Hour, Minute, Second,
                    AmPm, Elapsed, Fraction, Group, GeneralNum } kind = Literal;
        std::string text;  // literal text; for Exp the sign ("+" or "-")
        int width = 0;     // y/m/d/h/s count; elapsed unit letter in text
    };
    struct Section {
        std::vector<Token> tokens;
        bool date = false;
        bool hasNumber = false;
        bool grouping = false;
        int scale = 0;      // trailing commas: divide by 1000 each
        int percent = 0;
        bool scientific = false;
        bool fraction = false;
        bool hasSign = false;  // negative section keeps its own marks
    };

private:
    std::vector<Section> m_sections;
    bool m_general = true;
    bool m_date = false;
    bool m_timeOnly = false;
    bool m_text = false;
};

// The code of a built-in format id (0..49), as the Russian-set spreadsheet program shows
// them; empty for unknown ids.
std::string_view builtinFormat(int id);

// Helpers shared by the readers.
void appendUtf8(std::string& out, char32_t c);

}  // namespace zsheet
