/*
 * Finds A1 references inside formula text and range lists and rewrites them when rows move or a
 * formula is copied. rewrite walks the text, copies quoted strings, error literals, bracketed
 * parts and plain names unchanged, and lets parseRef (built on parsePrefix and parsePart) turn
 * each reference into a Ref. The public functions pass an edit step, applyRowShift or applyOffset,
 * which changes rows and columns or marks the reference broken, and renderRef writes the result
 * back in place. Sheet names are matched through folded, so letter case does not matter.
 */
#include "platform/sheet/write/CellRef.h"

#include <cctype>
#include <optional>
#include <vector>

namespace zsheet {

namespace {

// Largest column and row numbers; columnNumber("XFD") gives 24*676 + 6*26 + 4 = 16384.
constexpr int kMaxColumn = 16384;
constexpr int kMaxRow = 1048576;

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Characters that continue a name, a number or a reference (UTF-8 bytes of sheet names too).
bool isNameChar(char c)
{
    // '$' is included because references continue through it; parsePrefix excludes it so that
    // "$A$1" is not read as a sheet name.
    return isLetter(c) || isDigit(c) || c == '_' || c == '.' || c == '\\' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// A value of 0 in col or row means that half is absent; both set means a full cell part.
struct Part {
    bool absCol = false;
    bool absRow = false;
    int col = 0;  // 0: a whole-row part ("5")
    int row = 0;  // 0: a whole-column part ("A")
};

// Cell holds one full part in a; Area holds two full parts; Rows and Cols hold two parts that have
// only rows or only columns.
enum class Kind { Cell, Area, Rows, Cols };

struct Ref {
    std::string prefix;     // sheet prefix as written, with "!"; may be empty
    std::string sheetName;  // the sheet name without quotes
    Kind kind = Kind::Cell;
    Part a, b;
    // When set, renderRef writes the prefix followed by "#REF!" and drops both parts.
    bool broken = false;    // became #REF!
};

// One part at s[i]: "$A$1", "A1", "$A", "A", "$1", "1". Advances i.
std::optional<Part> parsePart(std::string_view s, size_t& i)
{
    // Works on j so that i stays where it was on every failure.
    size_t j = i;
    Part p;
    if (j < s.size() && s[j] == '$') {
        p.absCol = true;
        ++j;
    }
    size_t letters = j;
    while (j < s.size() && isLetter(s[j]))
        ++j;
    const size_t nLetters = j - letters;
    // More than three letters cannot be a column, so the text is left for the caller to treat as a
    // name.
    if (nLetters > 3)
        return std::nullopt;
    if (nLetters > 0) {
        // columnNumber gives 0 past XFD, so "XFE1" fails here.
        p.col = columnNumber(s.substr(letters, nLetters));
        if (p.col == 0)
            return std::nullopt;
    }
    size_t beforeRowDollar = j;
    if (j < s.size() && s[j] == '$') {
        if (nLetters == 0)
            return std::nullopt;  // "$$1"
        p.absRow = true;
        ++j;
    }
    size_t digits = j;
    long row = 0;
    while (j < s.size() && isDigit(s[j])) {
        row = row * 10 + (s[j] - '0');
        // Checked on each digit so a long digit run stops before the long can overflow; "A1048577"
        // fails.
        if (row > kMaxRow)
            return std::nullopt;
        ++j;
    }
    const size_t nDigits = j - digits;
    if (nLetters == 0 && nDigits == 0)
        return std::nullopt;
    if (nLetters == 0) {
        // "$5" is a row part: the dollar belongs to the row.
        p.absRow = p.absCol;
        p.absCol = false;
    }
    // "A" with no digits is a column part with row 0; a dollar after the letters with no digits,
    // "A$", is refused.
    if (nDigits == 0) {
        if (p.absRow)
            return std::nullopt;  // "A$"
        j = beforeRowDollar;
    } else if (row == 0) {
        return std::nullopt;
    }
    p.row = static_cast<int>(row);
    i = j;
    return p;
}

// A sheet prefix ("Name!" or "'Long name'!") at s[i]; advances i past the "!".
bool parsePrefix(std::string_view s, size_t& i, std::string* prefix, std::string* name)
{
    // Works on j and fills the outputs only on success, so on failure i, prefix and name are
    // untouched.
    size_t j = i;
    std::string n;
    // Inside quotes a doubled quote stands for one: "'It''s'!" gives the name It's and keeps the
    // prefix as written.
    if (j < s.size() && s[j] == '\'') {
        ++j;
        for (;;) {
            // An unclosed quote is not a prefix.
            if (j >= s.size())
                return false;
            if (s[j] == '\'') {
                if (j + 1 < s.size() && s[j + 1] == '\'') {
                    n += '\'';
                    j += 2;
                    continue;
                }
                ++j;
                break;
            }
            n += s[j++];
        }
    } else {
        // An unquoted name runs over name characters but stops at '$'; an empty run, as at "!", is
        // no prefix.
        while (j < s.size() && isNameChar(s[j]) && s[j] != '$')
            n += s[j++];
        if (n.empty())
            return false;
    }
    // The name must be followed by '!'; "Sheet1" with nothing after it is no prefix, and the
    // caller goes on to read it as a part or a name.
    if (j >= s.size() || s[j] != '!')
        return false;
    ++j;
    *prefix = std::string(s.substr(i, j - i));
    *name = n;
    i = j;
    return true;
}

// A reference at s[i] (with optional sheet prefix); advances i when one is found.
std::optional<Ref> parseRef(std::string_view s, size_t& i)
{
    size_t j = i;
    Ref r;
    // Without a prefix, parsing restarts at i so that a plain "A1" is read as a part.
    if (!parsePrefix(s, j, &r.prefix, &r.sheetName))
        j = i;
    const auto a = parsePart(s, j);
    if (!a)
        return std::nullopt;
    r.a = *a;
    bool area = false;
    // The second part is taken only when it has the same halves as the first: "A1:B2", "A:C" and
    // "1:5" qualify, while in "A1:B" only A1 is taken and ":B" is left to the caller.
    if (j < s.size() && s[j] == ':') {
        size_t k = j + 1;
        if (auto b = parsePart(s, k)) {
            const bool sameKind = (a->col > 0) == (b->col > 0) && (a->row > 0) == (b->row > 0);
            if (sameKind) {
                r.b = *b;
                area = true;
                j = k;
            }
        }
    }
    // "LOG10(" parses as column LOG, row 10, and is refused here because of the "(".
    if (j < s.size() && (isNameChar(s[j]) || s[j] == '(' || s[j] == '[' || s[j] == '!'))
        return std::nullopt;  // a function name ("LOG10("), a longer name, a table
    // A full first part makes a Cell or Area; parts with one half count only as a range, Cols when
    // they carry columns and Rows otherwise.
    if (a->col > 0 && a->row > 0)
        r.kind = area ? Kind::Area : Kind::Cell;
    else if (!area)
        return std::nullopt;  // a lone "A" or "5" is a name or a number
    else
        r.kind = a->col > 0 ? Kind::Cols : Kind::Rows;
    i = j;
    return r;
}

// Writes each present half with its dollar; a part with col 0 gives only digits, one with row 0
// only letters.
std::string renderPart(const Part& p)
{
    std::string out;
    if (p.col > 0) {
        if (p.absCol)
            out += '$';
        out += columnLetters(p.col);
    }
    if (p.row > 0) {
        if (p.absRow)
            out += '$';
        out += std::to_string(p.row);
    }
    return out;
}

std::string renderRef(const Ref& r)
{
    if (r.broken)
        return r.prefix + "#REF!";
    std::string out = r.prefix + renderPart(r.a);
    // Area, Rows and Cols all write b after a colon.
    if (r.kind != Kind::Cell)
        out += ':' + renderPart(r.b);
    return out;
}

// Code points of a UTF-8 text with Latin and Cyrillic capitals made small: sheet names
// compare without regard to letter case.
std::u32string folded(std::string_view s)
{
    std::u32string out;
    // Decodes UTF-8 by the lead byte: 0xF0 and up takes three continuation bytes, 0xE0 two, 0xC0
    // one, anything lower stands alone; a sequence cut off by the end of the text keeps the bits
    // read so far.
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        char32_t cp = b;
        int extra = 0;
        if (b >= 0xF0) {
            cp = b & 0x07;
            extra = 3;
        } else if (b >= 0xE0) {
            cp = b & 0x0F;
            extra = 2;
        } else if (b >= 0xC0) {
            cp = b & 0x1F;
            extra = 1;
        }
        ++i;
        for (int k = 0; k < extra && i < s.size(); ++k, ++i)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
        // Only these fold: A–Z to a–z, U+0410–042F to U+0430–044F, U+0400–040F to U+0450–045F and
        // U+0490 to U+0491; other characters compare as they are.
        if (cp >= U'A' && cp <= U'Z')
            cp += 0x20;
        else if (cp >= 0x0410 && cp <= 0x042F)
            cp += 0x20;
        else if (cp >= 0x0400 && cp <= 0x040F)
            cp += 0x50;
        else if (cp == 0x0490)
            cp = 0x0491;
        out += cp;
    }
    return out;
}

bool sameSheet(std::string_view a, std::string_view b) { return folded(a) == folded(b); }

void applyRowShift(Ref& r, const RowShift& sh)
{
    // Whole-column references do not change when rows move. Insertion moves every row at or after
    // `at` down: inserting 2 before row 5 turns A5 into A7 and A3:A5 into A3:A7, while A1:A4
    // stays; a row pushed past kMaxRow breaks the reference.
    if (r.kind == Kind::Cols || sh.count == 0)
        return;
    if (sh.count > 0) {
        if (r.a.row >= sh.at)
            r.a.row += sh.count;
        if (r.kind != Kind::Cell && r.b.row >= sh.at)
            r.b.row += sh.count;
        if (r.a.row > kMaxRow || (r.kind != Kind::Cell && r.b.row > kMaxRow))
            r.broken = true;
        return;
    }
    // Deletion removes rows first..last: at 5 and count -3 remove rows 5 to 7.
    const int n = -sh.count;
    const int first = sh.at;
    const int last = sh.at + n - 1;
    // A single cell below the deleted block moves up by n; a cell inside it is gone.
    if (r.kind == Kind::Cell) {
        if (r.a.row > last)
            r.a.row -= n;
        else if (r.a.row >= first)
            r.broken = true;
        return;
    }
    int s = r.a.row;
    int e = r.b.row;
    // A range written bottom first ("A6:A3") is ordered for the arithmetic and written back in its
    // own order.
    const bool swapped = s > e;
    if (swapped)
        std::swap(s, e);
    if (s >= first && e <= last) {
        r.broken = true;
        return;
    }
    // Ends before the block stay and ends after it move up by n; a start inside becomes first, the
    // row now after the gap, and an end inside becomes first - 1. Deleting 5..7: A3:A6 becomes
    // A3:A4, A6:A10 becomes A5:A7, A2:A9 becomes A2:A6.
    const int ns = s < first ? s : (s > last ? s - n : first);
    const int ne = e < first ? e : (e > last ? e - n : first - 1);
    (swapped ? r.b : r.a).row = ns;
    (swapped ? r.a : r.b).row = ne;
}

void applyOffset(Ref& r, int rows, int columns)
{
    for (Part* p : {&r.a, &r.b}) {
        if (r.kind == Kind::Cell && p == &r.b)
            break;
        if (p->row > 0 && !p->absRow) {
            p->row += rows;
            if (p->row < 1 || p->row > kMaxRow)
                r.broken = true;
        }
        if (p->col > 0 && !p->absCol) {
            p->col += columns;
            if (p->col < 1 || p->col > kMaxColumn)
                r.broken = true;
        }
    }
}

// Walks a formula: text in double quotes and everything that is no reference is copied;
// each reference goes through `edit`.
template <typename Edit>
std::string rewrite(std::string_view f, Edit edit)
{
    std::string out;
    out.reserve(f.size() + 8);
    size_t i = 0;
    while (i < f.size()) {
        const char c = f[i];
        // A quoted string ends at a single quote character; doubled quotes belong to the text, and
        // an unclosed string is copied to the end.
        if (c == '"') {
            size_t j = i + 1;
            while (j < f.size()) {
                if (f[j] == '"') {
                    if (j + 1 < f.size() && f[j + 1] == '"') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            j = j < f.size() ? j + 1 : j;
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        if (c == '#') {  // error literals: #REF!, #N/A ...
            size_t j = i + 1;
            while (j < f.size() && (isLetter(f[j]) || isDigit(f[j]) || f[j] == '/'))
                ++j;
            // Takes letters, digits and '/' then one closing '!' or '?', so "#REF!", "#N/A" and
            // "#NAME?" are each copied as one piece and never read as references.
            if (j < f.size() && (f[j] == '!' || f[j] == '?'))
                ++j;
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        if (c == '[') {  // external or structured reference: copied whole
            size_t j = f.find(']', i);
            // Without a ']' the rest of the text is copied.
            j = j == std::string_view::npos ? f.size() : j + 1;
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        // Digits count as name characters, so numbers reach parseRef too: "12" is refused as a
        // lone row and "1.5" because '.' follows, and both are copied whole below.
        if (isNameChar(c) || c == '\'') {
            size_t j = i;
            if (auto ref = parseRef(f, j)) {
                edit(*ref);
                out += renderRef(*ref);
                i = j;
                continue;
            }
            // Not a reference: copy the whole name or number (and a sheet prefix with it).
            j = i;
            std::string prefix, name;
            // A sheet prefix before a non-reference, as in "Sheet1!Total", is copied alone; the
            // name after it is handled on the next pass.
            if (parsePrefix(f, j, &prefix, &name)) {
                out += prefix;
                i = j;
                continue;
            }
            // A quote that starts no prefix is copied by itself.
            if (c == '\'') {
                out += c;
                ++i;
                continue;
            }
            while (j < f.size() && isNameChar(f[j]))
                ++j;
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        // Operators, blanks and other characters are copied one at a time.
        out += c;
        ++i;
    }
    return out;
}

}  // namespace

// Letters read as a base-26 number without zero, in either case: "AB" gives 1*26 + 2 = 28.
int columnNumber(std::string_view letters)
{
    if (letters.empty() || letters.size() > 3)
        return 0;
    int n = 0;
    for (char c : letters) {
        if (!isLetter(c))
            return 0;
        n = n * 26 + (std::toupper(static_cast<unsigned char>(c)) - 'A' + 1);
    }
    return n <= kMaxColumn ? n : 0;
}

// Each step takes (column - 1) % 26 as the next letter from the right: 28 gives 27 % 26 = 1, "B",
// then 27 / 26 = 1, "A", so "AB".
std::string columnLetters(int column)
{
    if (column < 1 || column > kMaxColumn)
        return {};
    std::string s;
    while (column > 0) {
        const int rem = (column - 1) % 26;
        s.insert(s.begin(), static_cast<char>('A' + rem));
        column = (column - 1) / 26;
    }
    return s;
}

// A column outside 1..16384 gives the row digits alone.
std::string cellName(int row, int column) { return columnLetters(column) + std::to_string(row); }

// The whole text must be one part with both halves, so "C7" and "$C$7" pass while "C", "7",
// "Sheet1!C7" and "C7:D8" fail; the outputs change only on success.
bool parseCellName(std::string_view text, int* row, int* column)
{
    size_t i = 0;
    auto p = parsePart(text, i);
    if (!p || i != text.size() || p->col == 0 || p->row == 0)
        return false;
    *row = p->row;
    *column = p->col;
    return true;
}

std::string shiftFormulaRows(std::string_view formula, const RowShift& shift, std::string_view sheetName,
                             bool formulaOnSheet)
{
    return rewrite(formula, [&](Ref& r) {
        // A reference without a prefix belongs to the sheet holding the formula; one with a prefix
        // belongs to the edited sheet when the names match after folding.
        const bool ours = r.prefix.empty() ? formulaOnSheet : sameSheet(r.sheetName, sheetName);
        if (ours)
            applyRowShift(r, shift);
    });
}

std::string shiftRangeList(std::string_view ranges, const RowShift& shift)
{
    // Any run of blanks separates pieces, and the output joins them with single blanks.
    std::string out;
    size_t i = 0;
    while (i < ranges.size()) {
        while (i < ranges.size() && ranges[i] == ' ')
            ++i;
        size_t j = i;
        while (j < ranges.size() && ranges[j] != ' ')
            ++j;
        // Only trailing blanks were left.
        if (j == i)
            break;
        // Every reference in a piece is shifted, with no sheet check.
        const std::string piece = rewrite(ranges.substr(i, j - i), [&](Ref& r) { applyRowShift(r, shift); });
        // A piece holding "#REF!" lost all its rows and is dropped: deleting rows 2..3 turns
        // "A2:B3 D5" into "D3".
        if (piece.find("#REF!") == std::string::npos) {
            if (!out.empty())
                out += ' ';
            out += piece;
        }
        i = j;
    }
    return out;
}

std::string offsetFormula(std::string_view formula, int rows, int columns)
{
    // Every relative reference moves, whatever sheet it names.
    return rewrite(formula, [&](Ref& r) { applyOffset(r, rows, columns); });
}

}  // namespace zsheet
