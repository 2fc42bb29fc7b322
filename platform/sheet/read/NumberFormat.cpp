// Number format codes: built-in codes, parsing a code into sections and applying it to
// numbers and texts (the shown form).

#include "platform/sheet/read/NumberText.h"
#include "platform/sheet/read/NumberTextParts.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace zsheet {

namespace {

const char* const kMonthShort[12] = {"янв", "фев", "мар", "апр", "май", "июн", "июл", "авг", "сен", "окт", "ноя", "дек"};
const char* const kMonthLong[12] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                    "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
const char* const kDayShort[7] = {"Вс", "Пн", "Вт", "Ср", "Чт", "Пт", "Сб"};
const char* const kDayLong[7] = {"воскресенье", "понедельник", "вторник", "среда", "четверг", "пятница", "суббота"};

}  // namespace

// Maps a built-in format id to its code string. Ids with no code give an empty view, so callers
// can test the result with empty(). Ids 14 and 22 put the date in day.month.year order.
std::string_view builtinFormat(int id)
{
    switch (id) {
    case 0: return "General";
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    // The backslash before a space escapes it into a literal, and the quoted text is a literal
    // too. In the second section, "\\-" is an escaped literal minus. showNumber passes the
    // magnitude to that section, so this literal is the only minus that appears.
    case 5: return "#,##0\\ \"₽\";\\-#,##0\\ \"₽\"";
    case 6: return "#,##0\\ \"₽\";[Red]\\-#,##0\\ \"₽\"";
    case 7: return "#,##0.00\\ \"₽\";\\-#,##0.00\\ \"₽\"";
    case 8: return "#,##0.00\\ \"₽\";[Red]\\-#,##0.00\\ \"₽\"";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    case 13: return "# ?\?/?\?";
    case 14: return "dd.mm.yyyy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "dd.mm.yyyy h:mm";
    // The trailing space and the parentheses are literals. A negative value picks the second
    // section and shows its magnitude inside the parentheses, e.g. -5 shows as "(5)".
    case 37: return "#,##0 ;(#,##0)";
    case 38: return "#,##0 ;[Red](#,##0)";
    case 39: return "#,##0.00;(#,##0.00)";
    case 40: return "#,##0.00;[Red](#,##0.00)";
    // The four sections are positive, negative, zero and text. "_-" leaves one space where a minus
    // would be, and "* " (a repeat fill) is dropped by tokenize.
    case 41: return "_-* #,##0_-;\\-* #,##0_-;_-* \"-\"_-;_-@_-";
    case 42: return "_-* #,##0\\ \"₽\"_-;\\-* #,##0\\ \"₽\"_-;_-* \"-\"\\ \"₽\"_-;_-@_-";
    case 43: return "_-* #,##0.00_-;\\-* #,##0.00_-;_-* \"-\"??_-;_-@_-";
    case 44: return "_-* #,##0.00\\ \"₽\"_-;\\-* #,##0.00\\ \"₽\"_-;_-* \"-\"??\\ \"₽\"_-;_-@_-";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mm:ss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default:
        // East Asian date forms (27..36, 50..58) show as the short date here.
        if ((id >= 27 && id <= 36) || (id >= 50 && id <= 58))
            return "dd.mm.yyyy";
        // Ids with no case, such as 23..26 and anything above 58, land here.
        return {};
    }
}

namespace {

// Only ASCII A-Z in s are folded to lower case, so word must already be lower case. The bounds
// check makes a word that would run past the end fail, e.g. "gen" against "general".
bool ieq(std::string_view s, std::size_t at, std::string_view word)
{
    if (at + word.size() > s.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char a = s[at + i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (a != word[i])
            return false;
    }
    return true;
}

// Gives the byte length of a UTF-8 sequence from its lead byte, e.g. 0xD0 & 0xE0 == 0xC0 gives 2.
// Continuation bytes and invalid leads count as 1, so a scan that uses this still moves forward.
std::size_t utf8Len(unsigned char c)
{
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0)
        return 2;
    if ((c & 0xF0) == 0xE0)
        return 3;
    if ((c & 0xF8) == 0xF0)
        return 4;
    return 1;
}

using Token = NumberFormat::Token;
using Section = NumberFormat::Section;

bool isDigitTok(Token::Kind k)
{
    return k == Token::Digit0 || k == Token::DigitHash || k == Token::DigitQ;
}
bool isDateTok(Token::Kind k)
{
    return k == Token::Year || k == Token::Month || k == Token::Day || k == Token::Hour || k == Token::Minute ||
           k == Token::Second || k == Token::AmPm || k == Token::Elapsed;
}

// Merges neighbouring literals into one token, so an escaped space followed by quoted text becomes
// a single Literal.
void addLiteral(Section& s, std::string_view text)
{
    if (!s.tokens.empty() && s.tokens.back().kind == Token::Literal)
        s.tokens.back().text.append(text);
    else
        s.tokens.push_back(Token{Token::Literal, std::string(text), 0});
}

// A bracketed part (in: without the brackets): "[$руб-419]" gives its currency text,
// "[h]", "[mm]", "[ss]" elapsed time; colours and conditions show nothing.
void addBracket(Section& s, std::string_view in)
{
    // Keeps the text between "$" and the first "-", e.g. "$руб-419" gives "руб". With no dash it
    // keeps everything after "$".
    if (!in.empty() && in[0] == '$') {
        const std::size_t dash = in.find('-');
        addLiteral(s, in.substr(1, dash == std::string_view::npos ? std::string_view::npos : dash - 1));
    } else if (!in.empty() && (in[0] == 'h' || in[0] == 'H' || in[0] == 'm' || in[0] == 'M' || in[0] == 's' ||
                               in[0] == 'S')) {
        // Case is folded with |0x20, so "hh" or "HH" gives Elapsed "h" of width 2, while mixed
        // letters such as "hm" add nothing. Other bracket contents, such as colours and
        // conditions, fall through and add no token.
        bool same = true;
        for (char x : in)
            same = same && (x | 0x20) == (in[0] | 0x20);
        if (same)
            s.tokens.push_back(Token{Token::Elapsed, std::string(1, static_cast<char>(in[0] | 0x20)),
                                     static_cast<int>(in.size())});
    }
}

// A run of one date letter starting at f[i] ("yyyy", "mm", "d", ...); returns where it ends.
std::size_t addDateRun(Section& s, std::string_view f, std::size_t i)
{
    const std::size_t n = f.size();
    std::size_t j = i;
    // |0x20 lowers an ASCII letter, so the run "MMm" counts as width 3. A run of 'e' is a year
    // with a fixed width of 4. Any letter other than y, e, m, d or h becomes Second; tokenize only
    // calls this for s/S among the rest.
    const char lc = static_cast<char>(f[i] | 0x20);
    while (j < n && (f[j] | 0x20) == lc)
        ++j;
    Token t;
    t.width = static_cast<int>(j - i);
    t.kind = lc == 'y' || lc == 'e' ? Token::Year
             : lc == 'm'            ? Token::Month
             : lc == 'd'            ? Token::Day
             : lc == 'h'            ? Token::Hour
                                    : Token::Second;
    if (lc == 'e')
        t.width = 4;
    s.tokens.push_back(t);
    return j;
}

// The tokens of one section's code, with the marks read on the way (digits, percent,
// exponent, fraction, sign).
void tokenize(Section& s, std::string_view f)
{
    // Every branch consumes at least one byte, so the loop ends. Branch order matters: "e+" or
    // "E-" is read as an exponent before a lone lowercase 'e' can reach the date-letter branch as
    // a year.
    std::size_t i = 0;
    const std::size_t n = f.size();
    while (i < n) {
        const char c = f[i];
        if (c == '"') {
            // An unclosed quote takes the rest of the code as literal text.
            const std::size_t close = f.find('"', i + 1);
            const std::size_t stop = close == std::string_view::npos ? n : close;
            addLiteral(s, f.substr(i + 1, stop - i - 1));
            i = stop == n ? n : stop + 1;
        } else if (c == '\\') {
            if (i + 1 < n) {
                // A backslash escapes one whole UTF-8 character. The length is capped at the bytes
                // left, so substr stays in range. A trailing backslash adds nothing.
                const std::size_t len = std::min(utf8Len(static_cast<unsigned char>(f[i + 1])), n - i - 1);
                addLiteral(s, f.substr(i + 1, len));
                i += 1 + len;
            } else {
                ++i;
            }
        } else if (c == '_') {
            // "_x" stands for the width of x: it shows as one space and x itself is skipped. "*x"
            // (a repeat fill) drops both bytes.
            addLiteral(s, " ");
            i += 1 + (i + 1 < n ? utf8Len(static_cast<unsigned char>(f[i + 1])) : 0);
        } else if (c == '*') {
            i += 1 + (i + 1 < n ? utf8Len(static_cast<unsigned char>(f[i + 1])) : 0);
        } else if (c == '[') {
            const std::size_t close = f.find(']', i + 1);
            const std::size_t stop = close == std::string_view::npos ? n : close;
            addBracket(s, f.substr(i + 1, stop - i - 1));
            // Like a quote, an unclosed bracket swallows the rest of the code.
            i = stop == n ? n : stop + 1;
        } else if (c == '0' || c == '#' || c == '?') {
            s.tokens.push_back(Token{c == '0' ? Token::Digit0 : c == '#' ? Token::DigitHash : Token::DigitQ, {}, 0});
            s.hasNumber = true;
            ++i;
        } else if (c == '.') {
            s.tokens.push_back(Token{Token::Point, ".", 0});
            ++i;
        } else if (c == ',') {
            s.tokens.push_back(Token{Token::Group, ",", 0});
            ++i;
        } else if (c == '%') {
            s.tokens.push_back(Token{Token::Percent, "%", 0});
            // Each "%" is counted; showNumber multiplies by 100 once per count.
            ++s.percent;
            ++i;
        } else if ((c == 'E' || c == 'e') && i + 1 < n && (f[i + 1] == '+' || f[i + 1] == '-')) {
            s.tokens.push_back(Token{Token::Exp, std::string(1, f[i + 1]), 0});
            s.scientific = true;
            i += 2;
        } else if (c == '@') {
            s.tokens.push_back(Token{Token::Text, {}, 0});
            ++i;
        } else if (c == '/' && s.hasNumber) {
            s.fraction = true;
            addLiteral(s, "/");
            ++i;
        } else if (ieq(f, i, "general")) {
            s.tokens.push_back(Token{Token::GeneralNum, {}, 0});
            i += 7;
        } else if (ieq(f, i, "am/pm") || ieq(f, i, "a/p")) {
            const int w = ieq(f, i, "am/pm") ? 5 : 3;
            s.tokens.push_back(Token{Token::AmPm, {}, w});
            i += static_cast<std::size_t>(w);
        } else if (c == 'y' || c == 'Y' || c == 'm' || c == 'M' || c == 'd' || c == 'D' || c == 'h' || c == 'H' ||
                   c == 's' || c == 'S' || c == 'e') {
            i = addDateRun(s, f, i);
        } else {
            const std::size_t len = std::min(utf8Len(static_cast<unsigned char>(c)), n - i);
            addLiteral(s, f.substr(i, len));
            i += len;
        }
        // c is the byte the step started on, so only an unquoted, unescaped "-" or "(" sets this;
        // "\\-" starts with a backslash and does not.
        if (c == '-' || c == '(')
            s.hasSign = true;
    }
}

// A date section: digit placeholders and separators are plain text, and "m" after an
// hour or before a second is minutes.
void settleDate(Section& s)
{
    // Point and Group tokens keep their "." or "," text as literals. Digit placeholders become
    // empty literals, so "mm:ss.0" shows no tenths.
    for (std::size_t k = 0; k < s.tokens.size(); ++k) {
        Token& t = s.tokens[k];
        if (t.kind == Token::Point || t.kind == Token::Group) {
            t.kind = Token::Literal;
        } else if (isDigitTok(t.kind)) {
            t.kind = Token::Literal;  // fractions of a second are not shown
            t.text.clear();
        }
        // Only month runs of width 1 or 2 can be minutes; "mmm" and longer are always months.
        if (t.kind != Token::Month || t.width > 2)
            continue;
        bool minute = false;
        // The nearest date token before decides first: an hour or "[h]" makes this a minute, so
        // "h:mm" gives minutes. Any other date token, such as the Day in "dd.mm", ends the
        // look-back.
        for (std::size_t b = k; b-- > 0;) {
            const Token::Kind bk = s.tokens[b].kind;
            if (isDateTok(bk)) {
                minute = bk == Token::Hour || (bk == Token::Elapsed && s.tokens[b].text == "h");
                break;
            }
        }
        // Looks forward only if the look-back did not already find a minute: "mm:ss" has no date
        // token before, and its next date token is Second, so it gives minutes.
        for (std::size_t a = k + 1; !minute && a < s.tokens.size(); ++a) {
            const Token::Kind ak = s.tokens[a].kind;
            if (isDateTok(ak)) {
                minute = ak == Token::Second;
                break;
            }
        }
        if (minute)
            t.kind = Token::Minute;
    }
}

// Commas: between digit placeholders they group thousands; after the last one they scale.
void settleCommas(Section& s)
{
    // Example "#,##0": the comma has '#' before and after it, so the section groups thousands and
    // the comma becomes an empty literal. In "0," the comma follows the last placeholder, so scale
    // rises by one and showNumber divides by 1000.
    for (std::size_t k = 0; k < s.tokens.size(); ++k) {
        if (s.tokens[k].kind != Token::Group)
            continue;
        // The forward look stops at the point or the exponent, so a comma just before ".00" counts
        // as trailing and scales rather than groups.
        bool digitAfter = false;
        for (std::size_t a = k + 1; a < s.tokens.size(); ++a) {
            const Token::Kind ak = s.tokens[a].kind;
            if (ak == Token::Point || ak == Token::Exp)
                break;
            if (isDigitTok(ak)) {
                digitAfter = true;
                break;
            }
        }
        bool digitBefore = false;
        for (std::size_t b = k; b-- > 0;) {
            const Token::Kind bk = s.tokens[b].kind;
            if (bk == Token::Group)
                continue;
            digitBefore = isDigitTok(bk);
            break;
        }
        // A comma with no placeholder before it stays in the output as a literal ",".
        if (digitAfter && digitBefore) {
            s.grouping = true;
            s.tokens[k] = Token{Token::Literal, {}, 0};
        } else if (digitBefore) {
            ++s.scale;
            s.tokens[k] = Token{Token::Literal, {}, 0};
        } else {
            s.tokens[k].kind = Token::Literal;
        }
    }
}

// Any date token makes the whole section a date, and hasNumber is cleared so its digit
// placeholders do not send it down the numeric path. Comma handling applies only to sections that
// are not dates.
Section parseSection(std::string_view f)
{
    Section s;
    tokenize(s, f);
    for (const Token& t : s.tokens)
        if (isDateTok(t.kind))
            s.date = true;
    if (s.date) {
        s.hasNumber = false;
        settleDate(s);
        return s;
    }
    settleCommas(s);
    return s;
}

// Splits on ';' only outside quotes and brackets and not after a backslash. A backslash inside
// quotes is not an escape. The result always holds at least one part: "0;" gives "0" and "".
std::vector<std::string_view> splitSections(std::string_view code)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    bool quote = false;
    int bracket = 0;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '\\' && !quote) {
            ++i;
        } else if (c == '"') {
            quote = !quote;
        } else if (!quote && c == '[') {
            ++bracket;
        } else if (!quote && c == ']' && bracket > 0) {
            --bracket;
        } else if (!quote && !bracket && c == ';') {
            out.push_back(code.substr(start, i - start));
            start = i + 1;
        }
    }
    // After a trailing ';', start equals code.size() and the last part is empty.
    out.push_back(code.substr(std::min(start, code.size())));
    return out;
}

// Formats with '.' as the point, then swaps the first '.' for the shown decimal separator text.
std::string generalShown(double v, const ReadOptions& opt)
{
    std::string s = plainNumber(v, '.');
    const std::size_t p = s.find('.');
    if (p != std::string::npos)
        s.replace(p, 1, opt.shownDecimal);
    return s;
}

// The integer part of a number into the placeholders before the point, right to left.
std::string fillInteger(const std::vector<Token>& toks, std::size_t from, std::size_t to, const std::string& digits,
                        bool grouping, const ReadOptions& opt, double v)
{
    // Walks the placeholders right to left, so digits pair with places from the units upward.
    // Pieces are collected in reverse and joined backward at the end.
    std::vector<std::string> pieces;  // reversed
    std::size_t left = digits.size();
    int emitted = 0;
    std::size_t firstDigitTok = to;
    for (std::size_t k = from; k < to; ++k)
        if (isDigitTok(toks[k].kind)) {
            firstDigitTok = k;
            break;
        }
    // A group separator goes in before every fourth, seventh, ... digit. '?' spaces do not count
    // as digits, so they do not move the separator.
    auto emitDigit = [&](char d) {
        if (grouping && emitted > 0 && emitted % 3 == 0)
            pieces.push_back(opt.shownGroup);
        pieces.emplace_back(1, d);
        ++emitted;
    };
    // Trace for "#,##0" with digits "1234567": the 0, # and # take 7, 6 and 5, and the first '#'
    // takes 4. Because it is the leftmost placeholder, it then takes 3, 2 and 1 as well. The
    // output is "1", separator, "234", separator, "567".
    for (std::size_t k = to; k-- > from;) {
        const Token& t = toks[k];
        if (isDigitTok(t.kind)) {
            if (left > 0) {
                emitDigit(digits[--left]);
            } else if (t.kind == Token::Digit0) {
                emitDigit('0');
            } else if (t.kind == Token::DigitQ) {
                pieces.emplace_back(" ");
            }
            // The leftmost placeholder absorbs every remaining digit, so a code with too few
            // places never drops high digits.
            if (k == firstDigitTok)
                while (left > 0)
                    emitDigit(digits[--left]);
        } else if (t.kind == Token::Literal) {
            pieces.push_back(t.text);
        } else if (t.kind == Token::Percent) {
            pieces.emplace_back("%");
        } else if (t.kind == Token::GeneralNum) {
            pieces.push_back(generalShown(v, opt));
        } else if (t.kind == Token::Text) {
            // "@" in a number section shows nothing for numbers
        }
    }
    std::string out;
    for (std::size_t k = pieces.size(); k-- > 0;)
        out += pieces[k];
    return out;
}

std::string fillFraction(const std::vector<Token>& toks, std::size_t from, std::size_t to, const std::string& frac,
                         const ReadOptions& opt, double v)
{
    // Number of decimals that are really needed (trailing zeros may be dropped by # and ?).
    std::size_t significant = frac.size();
    while (significant > 0 && frac[significant - 1] == '0')
        --significant;
    std::string out;
    std::size_t idx = 0;
    for (std::size_t k = from; k < to; ++k) {
        const Token& t = toks[k];
        if (isDigitTok(t.kind)) {
            // Past the end of frac, '0' is used; with an empty frac, a '0' shows 0, '#' shows
            // nothing and '?' shows a space.
            const char d = idx < frac.size() ? frac[idx] : '0';
            if (t.kind == Token::Digit0 || idx < significant)
                out.push_back(d);
            else if (t.kind == Token::DigitQ)
                out.push_back(' ');
            ++idx;
        } else if (t.kind == Token::Point) {
            out += opt.shownDecimal;
        } else if (t.kind == Token::Literal) {
            out += t.text;
        } else if (t.kind == Token::Percent) {
            out += "%";
        } else if (t.kind == Token::GeneralNum) {
            out += generalShown(v, opt);
        }
    }
    return out;
}

}  // namespace

// An empty code, or "General" in any case and nothing else, leaves no sections; showNumber then
// shows General. At most four sections are kept, and later ones are ignored.
NumberFormat::NumberFormat(std::string_view code)
{
    if (code.empty() || (ieq(code, 0, "general") && code.size() == 7)) {
        m_general = true;
        return;
    }
    m_general = false;
    for (std::string_view part : splitSections(code)) {
        m_sections.push_back(parseSection(part));
        if (m_sections.size() == 4)
            break;
    }
    // splitSections returns at least one part, so front() exists. The date and time-only flags
    // come from the first section only.
    const Section& first = m_sections.front();
    m_date = first.date;
    if (m_date) {
        // Minutes turned from "m" by settleDate are not Month tokens, so "h:mm" counts as
        // time-only while "dd.mm.yyyy h:mm" does not.
        m_timeOnly = true;
        for (const Token& t : first.tokens)
            if (t.kind == Token::Year || t.kind == Token::Month || t.kind == Token::Day)
                m_timeOnly = false;
    }
    // A text format is a single section made only of "@" and literals, with at least one "@". A
    // code of quoted text alone is not one.
    m_text = m_sections.size() == 1 && !first.hasNumber && !first.date;
    for (const Token& t : first.tokens)
        m_text = m_text && (t.kind == Token::Text || t.kind == Token::Literal);
    if (m_text) {
        bool anyText = false;
        for (const Token& t : first.tokens)
            anyText = anyText || t.kind == Token::Text;
        m_text = anyText;
    }
}

// Picks the fourth section, or else a lone text section; otherwise the text comes back unchanged.
// This is the same choice changesText reports.
std::string NumberFormat::showText(std::string_view text) const
{
    const Section* s = nullptr;
    if (m_sections.size() == 4)
        s = &m_sections[3];
    else if (m_sections.size() == 1 && m_text)
        s = &m_sections[0];
    if (!s)
        return std::string(text);
    // A code that repeats "@" cannot make one cell longer than a cell may be.
    constexpr std::size_t kCap = kMaxCellChars * 4 + 4;
    std::string out;
    for (const Token& t : s->tokens) {
        const std::string_view piece = t.kind == Token::Text ? text : t.kind == Token::Literal ? std::string_view(t.text) : "";
        // Each "@" inserts the text, literals are copied and other tokens add nothing. Every piece
        // is cut to the bytes left under kCap, and the std::min keeps the subtraction from
        // wrapping once out is full.
        out.append(piece.substr(0, kCap - std::min(kCap, out.size())));
    }
    return out;
}

// True exactly when showText would use a section rather than return the text as given.
bool NumberFormat::changesText() const
{
    return m_sections.size() == 4 || (m_sections.size() == 1 && m_text);
}

namespace {

// One token of a date section.
void putDateToken(std::string& out, const Token& t, const DateTimeParts& p, bool twelve, double total)
{
    // Year runs of width 2 or less show the year mod 100 through put2, e.g. 1905 gives put2(5).
    // Longer runs show the full year.
    switch (t.kind) {
    case Token::Year:
        if (t.width <= 2)
            put2(out, p.year % 100);
        else
            out += std::to_string(p.year);
        return;
    // Width 1 and 2 show the number, width 3 the short name, width 5 the first two bytes of the
    // long name, and width 4 or 6 and up the long name. The tables are indexed by month - 1.
    case Token::Month:
        if (t.width == 1)
            out += std::to_string(p.month);
        else if (t.width == 2)
            put2(out, p.month);
        else if (t.width == 3)
            out += kMonthShort[p.month - 1];
        else if (t.width == 5)
            out += std::string(kMonthLong[p.month - 1]).substr(0, 2);
        else
            out += kMonthLong[p.month - 1];
        return;
    // Width 3 and 4 or more use the weekday tables, indexed by p.weekday.
    case Token::Day:
        if (t.width == 1)
            out += std::to_string(p.day);
        else if (t.width == 2)
            put2(out, p.day);
        else if (t.width == 3)
            out += kDayShort[p.weekday];
        else
            out += kDayLong[p.weekday];
        return;
    case Token::Hour: {
        int h = p.hour;
        // 12-hour clock: hour 0 shows 12, 13 shows 1 and 12 stays 12.
        if (twelve) {
            h %= 12;
            if (h == 0)
                h = 12;
        }
        if (t.width >= 2)
            put2(out, h);
        else
            out += std::to_string(h);
        return;
    }
    case Token::Minute:
        if (t.width >= 2)
            put2(out, p.minute);
        else
            out += std::to_string(p.minute);
        return;
    case Token::Second:
        if (t.width >= 2)
            put2(out, p.second);
        else
            out += std::to_string(p.second);
        return;
    case Token::AmPm:
        // The "AM/PM" form (width 5) shows two letters, and "A/P" (width 3) shows one. Hours
        // before 12 count as morning.
        out += p.hour < 12 ? (t.width == 5 ? "AM" : "A") : (t.width == 5 ? "PM" : "P");
        return;
    case Token::Elapsed: {
        // Elapsed units are the whole seconds in total divided by the unit, zero-padded to the
        // bracket width. v = 1.25 at 06:00 gives total 108000, so "[h]" shows 30 and "[mm]" shows
        // 1800.
        const long long unit = t.text == "h" ? 3600 : t.text == "m" ? 60 : 1;
        std::string num = std::to_string(static_cast<long long>(total) / unit);
        while (static_cast<int>(num.size()) < t.width)
            num.insert(num.begin(), '0');
        out += num;
        return;
    }
    case Token::Literal:
        out += t.text;
        return;
    default:
        return;
    }
}

std::string showDate(const Section& s, double v, bool date1904, const ReadOptions& opt)
{
    // A serial that serialToParts marks invalid falls back to General. The signed v is used even
    // when the negative section was chosen.
    const DateTimeParts p = serialToParts(v, date1904);
    if (!p.valid)
        return generalShown(v, opt);
    // One AM/PM token anywhere puts every hour in the section on the 12-hour clock.
    bool twelve = false;
    for (const Token& t : s.tokens)
        twelve = twelve || t.kind == Token::AmPm;
    std::string out;
    // Builds total from whole days plus p's clock, so elapsed units match the hours, minutes and
    // seconds shown.
    const double total = std::floor(v) * 86400.0 + p.hour * 3600.0 + p.minute * 60.0 + p.second;
    for (const Token& t : s.tokens)
        putDateToken(out, t, p, twelve, total);
    return out;
}

// A section without digit placeholders: "-" for zero and the like; a lone General token
// shows the number.
std::string showWithoutDigits(const Section& s, double x, bool minus, const ReadOptions& opt)
{
    // Literals are copied; a General or "@" token shows the magnitude x as General. The minus goes
    // in only when such a token exists. Example: the zero section of format 41 gives " - ".
    std::string out;
    bool general = false;
    for (const Token& t : s.tokens) {
        if (t.kind == Token::Literal)
            out += t.text;
        else if (t.kind == Token::GeneralNum || t.kind == Token::Text) {
            out += generalShown(x, opt);  // a number under a text format shows as General
            general = true;
        }
    }
    if (minus && general)
        out = "-" + out;
    return out;
}

// Where the decimal point and the exponent stand among a section's tokens (toks.size()
// when absent), and how many digit places the mantissa has after the point.
struct DigitPlaces {
    // pointAt is the first point before any exponent, expAt the first exponent, and mantEnd equals
    // expAt.
    std::size_t pointAt;
    std::size_t expAt;
    std::size_t mantEnd;
    int decimals = 0;
};

DigitPlaces digitPlaces(const std::vector<Token>& toks)
{
    // toks.size() marks "absent". For "0.00E+00", pointAt is 1, expAt is 4 and decimals is 2. A
    // point after the exponent is not taken.
    DigitPlaces at{toks.size(), toks.size(), toks.size()};
    for (std::size_t k = 0; k < toks.size(); ++k) {
        if (toks[k].kind == Token::Point && at.pointAt == toks.size() && at.expAt == toks.size())
            at.pointAt = k;
        if (toks[k].kind == Token::Exp && at.expAt == toks.size())
            at.expAt = k;
    }
    at.mantEnd = std::min(at.expAt, toks.size());
    for (std::size_t k = at.pointAt; k < at.mantEnd; ++k)
        if (isDigitTok(toks[k].kind))
            ++at.decimals;
    return at;
}

// x (not negative) in a scientific section: "0.00E+00", "##0.0E+0" (exponent a multiple
// of the integer places).
std::string showScientific(const std::vector<Token>& toks, const DigitPlaces& at, double x, const ReadOptions& opt)
{
    const std::size_t pointAt = at.pointAt, expAt = at.expAt, mantEnd = at.mantEnd;
    const int decimals = at.decimals;
    int intPlaces = 0;
    // The integer places are the placeholders before the point, or before the exponent if there is
    // no point.
    for (std::size_t k = 0; k < std::min(pointAt, mantEnd); ++k)
        if (isDigitTok(toks[k].kind))
            ++intPlaces;
    Decimal d = Decimal::of(x);
    int e = 0;
    if (!d.isZero()) {
        // Moving d.point by e leaves one integer digit. For engineering forms, e is floored to a
        // multiple of the integer places: "##0.0E+0" turns e = 4 into 3 and e = -1 into -3.
        e = d.point - 1;
        if (intPlaces > 1) {
            const int step = intPlaces;
            e = (e >= 0 ? e / step : -((-e + step - 1) / step)) * step;
        }
        d.point -= e;
        d.roundTo(decimals);
        if (intPlaces <= 1 && d.point > 1) {  // 9.99 -> 10.0: move one place on
            d.point -= 1;
            e += 1;
        }
    }
    std::string out = fillInteger(toks, 0, std::min(pointAt, mantEnd), intDigits(d), false, opt, x);
    if (pointAt < mantEnd)
        out += fillFraction(toks, pointAt, mantEnd, fracDigits(d, decimals), opt, x);
    std::size_t expDigits = 0;
    std::size_t after = expAt + 1;
    for (; after < toks.size() && isDigitTok(toks[after].kind); ++after)
        ++expDigits;
    // The letter is always an uppercase "E". A negative exponent always shows "-", but "+" shows
    // only for "E+" codes. Digits are zero-padded to the number of placeholders after the mark:
    // 12345 under "0.00E+00" gives e = 4 and "E+04".
    out += "E";
    if (e < 0)
        out += "-";
    else if (toks[expAt].text == "+")
        out += "+";
    std::string es = std::to_string(std::abs(e));
    while (es.size() < expDigits)
        es.insert(es.begin(), '0');
    out += es;
    // Tokens after the exponent digits are filled with an empty frac, so only their literals and
    // '0' places show.
    out += fillFraction(toks, after, toks.size(), {}, opt, x);
    return out;
}

// x (not negative) in a fixed-point section; minus is dropped when x rounds to zero.
std::string showFixed(const Section& s, const DigitPlaces& at, double x, bool& minus, const ReadOptions& opt)
{
    // Rounds first and then drops the minus on a zero result, so -0.004 under "0.00" shows without
    // a sign. With no point, pointAt is toks.size() and fillInteger takes every token.
    const std::vector<Token>& toks = s.tokens;
    Decimal d = Decimal::of(x);
    d.roundTo(at.decimals);
    if (d.isZero())
        minus = false;
    std::string out = fillInteger(toks, 0, at.pointAt, intDigits(d), s.grouping, opt, x);
    if (at.pointAt < toks.size())
        out += fillFraction(toks, at.pointAt, toks.size(), fracDigits(d, at.decimals), opt, x);
    return out;
}

}  // namespace

std::string NumberFormat::showNumber(double v, bool date1904, const ReadOptions& opt) const
{
    // General codes, codes with no sections and NaN or infinite values all show as General.
    if (m_general || m_sections.empty() || !std::isfinite(v))
        return generalShown(v, opt);
    const Section* s = &m_sections[0];
    bool minus = false;
    double x = v;
    // A negative value uses a non-empty second section with its magnitude. Otherwise the first
    // section is used and a minus goes in front, e.g. "0;;0" with -3 gives "-3".
    if (v < 0) {
        if (m_sections.size() >= 2 && !m_sections[1].tokens.empty()) {
            s = &m_sections[1];
            x = -v;
        } else {
            minus = true;
            x = -v;
        }
    } else if (v == 0 && m_sections.size() >= 3) {
        // Zero picks the third section only when there are three or more; the fourth section is
        // only for text.
        s = &m_sections[2];
    }
    // Fraction sections fall back to General. Sections without placeholders go to
    // showWithoutDigits before percent or scale apply.
    if (s->date)
        return showDate(*s, v, date1904, opt);
    if (s->fraction)
        return generalShown(v, opt);
    if (!s->hasNumber)
        return showWithoutDigits(*s, x, minus, opt);
    // Example: 0.25 under "0%" becomes 25 and shows "25%". Each trailing comma counted in scale
    // divides by 1000.
    for (int i = 0; i < s->percent; ++i)
        x *= 100.0;
    for (int i = 0; i < s->scale; ++i)
        x /= 1000.0;

    const DigitPlaces at = digitPlaces(s->tokens);
    std::string out = s->scientific ? showScientific(s->tokens, at, x, opt) : showFixed(*s, at, x, minus, opt);
    // The minus goes before everything, including leading literals: -3 under "0\"x\"" gives "-3x".
    if (minus)
        out = "-" + out;
    return out;
}

}  // namespace zsheet
