// HTML tables into a table of cell texts: a small, forgiving tag scanner (see readHtml).

#include "platform/sheet/read/ReadCommon.h"

#include <algorithm>
#include <cstring>

namespace zsheet {

namespace {

// Both htmlBody and metaCharset look at only this many leading bytes for a charset.
constexpr std::size_t kMetaBytes = 65536;  // where a <meta> charset is looked for
constexpr int kMaxTableDepth = 64;         // tables nested deeper are read as part of the outer cell

// The character classes are ASCII only and do not depend on the locale.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// prefix must already be lower case; the min keeps an `at` past the end from wrapping the
// subtraction round.
bool startsWithNoCase(std::string_view s, std::size_t at, std::string_view prefix)
{
    if (s.size() - std::min(at, s.size()) < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(s[at + i]) != prefix[i])
            return false;
    return true;
}

// Tries every start position, so its cost grows with the length of s times the length of what.
std::size_t findNoCase(std::string_view s, std::string_view what, std::size_t from)
{
    for (std::size_t i = from; i + what.size() <= s.size(); ++i)
        if (startsWithNoCase(s, i, what))
            return i;
    return std::string_view::npos;
}

// Zero, surrogates and values above 0x10FFFF become U+FFFD. 0x20AC is written as the three bytes
// E2 82 AC.
void appendUtf8(std::string& s, std::uint32_t cp)
{
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The named entities price lists use; others stay as written.
struct NamedEntity {
    const char* name;
    std::uint32_t cp;
};
// Matched by exact, case-sensitive name, in order; "&NBSP;" stays as written.
const NamedEntity kEntities[] = {
    {"amp", '&'},      {"lt", '<'},       {"gt", '>'},       {"quot", '"'},     {"apos", '\''},    {"nbsp", 0xA0},
    {"laquo", 0xAB},   {"raquo", 0xBB},   {"ndash", 0x2013}, {"mdash", 0x2014}, {"hellip", 0x2026}, {"copy", 0xA9},
    {"reg", 0xAE},     {"deg", 0xB0},     {"plusmn", 0xB1},  {"times", 0xD7},   {"euro", 0x20AC},  {"trade", 0x2122},
    {"bull", 0x2022},  {"middot", 0xB7},  {"shy", 0xAD},     {"sect", 0xA7},    {"lsquo", 0x2018}, {"rsquo", 0x2019},
    {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"bdquo", 0x201E}, {"micro", 0xB5},   {"frac12", 0xBD},  {"numero", 0x2116},
};

// Decodes the entity at s[i] == '&'; on success appends it and returns the length read,
// else 0 (the '&' is then a plain character).
std::size_t entityAt(std::string_view s, std::size_t i, std::string& out)
{
    // Numeric references take at most 8 digits, so the value always fits in 32 bits; values that
    // are too large become U+FFFD in appendUtf8. "&#8364;" reads 7 characters and gives U+20AC;
    // "&#x41" with no ';' reads 5 and gives 'A'.
    std::size_t j = i + 1;
    if (j < s.size() && s[j] == '#') {
        ++j;
        const bool hex = j < s.size() && (s[j] == 'x' || s[j] == 'X');
        if (hex)
            ++j;
        std::uint32_t cp = 0;
        const std::size_t digits = j;
        for (; j < s.size() && j - digits < 8; ++j) {
            const char c = s[j];
            int v;
            if (isDigit(c))
                v = c - '0';
            else if (hex && lower(c) >= 'a' && lower(c) <= 'f')
                v = lower(c) - 'a' + 10;
            else
                break;
            cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
        }
        // "&#;" and "&#x;" have no digits, so they are left as text.
        if (j == digits)
            return 0;
        appendUtf8(out, cp);
        return (j < s.size() && s[j] == ';' ? j + 1 : j) - i;  // the ";" may be missing
    }
    // A named entity is at most 8 letters or digits and must end in ';'.
    while (j < s.size() && j - i <= 8 && (isAlpha(s[j]) || isDigit(s[j])))
        ++j;
    if (j >= s.size() || s[j] != ';')
        return 0;
    const std::string_view name = s.substr(i + 1, j - i - 1);
    for (const NamedEntity& e : kEntities)
        if (name == e.name) {
            appendUtf8(out, e.cp);
            return j + 1 - i;
        }
    return 0;
}

// The charset a <meta> tag of the page names ("<meta charset=...>" or
// "content="text/html; charset=..."), empty when none does.
std::string metaCharset(std::string_view raw)
{
    // For each "<meta" in the head, "charset" is looked for only before that tag's '>'. Both
    // content="text/html; charset=utf-8" and charset="utf-8" give "utf-8".
    const std::string_view head = raw.substr(0, std::min(raw.size(), kMetaBytes));
    for (std::size_t at = findNoCase(head, "<meta", 0); at != std::string_view::npos; at = findNoCase(head, "<meta", at + 5)) {
        const std::size_t close = head.find('>', at);
        const std::size_t end = std::min(close, head.size());
        const std::size_t cs = findNoCase(head.substr(0, end), "charset", at);
        if (cs == std::string_view::npos) {
            if (close == std::string_view::npos)
                break;  // the rest is one unclosed tag
            continue;
        }
        std::size_t i = cs + 7;
        while (i < end && isSpace(head[i]))
            ++i;
        if (i >= end || head[i] != '=')
            continue;
        ++i;
        // Opening quotes are skipped; the name stops at the first character outside the set, such
        // as a closing quote or ';'.
        while (i < end && (isSpace(head[i]) || head[i] == '"' || head[i] == '\''))
            ++i;
        std::string name;
        while (i < end && (isAlpha(head[i]) || isDigit(head[i]) || head[i] == '-' || head[i] == '_' || head[i] == '.' || head[i] == ':'))
            name += head[i++];
        if (!name.empty())
            return name;
    }
    return {};
}

// What the scanner keeps of one tag: only the spans and the x:num value among its attributes
// matter here.
struct Tag {
    std::string name;  // lower case
    bool closing = false;
    int colspan = 1;
    int rowspan = 1;
    bool hasNum = false;  // x:num with a value
    std::string num;
};

// Leading blanks are skipped and digits are read until the value passes limit. "3" gives 3; "",
// "abc" and "0" give 1; a huge number gives limit.
int spanValue(std::string_view v, int limit)
{
    long n = 0;
    std::size_t i = 0;
    while (i < v.size() && isSpace(v[i]))
        ++i;
    for (; i < v.size() && isDigit(v[i]) && n <= limit; ++i)
        n = n * 10 + (v[i] - '0');
    return n < 1 ? 1 : static_cast<int>(std::min<long>(n, limit));
}

// Reads the tag at s[i] == '<'. Returns the position after it, or npos when there is no
// tag here (the '<' is then text).
std::size_t readTag(std::string_view s, std::size_t i, Tag& tag)
{
    // For "<td colspan=2>" the name is "td", colspan is 2, and the result is the index just after
    // '>'. "< td" and "<3" give npos, so the '<' stays text. A tag left unclosed runs to the end
    // of the page.
    std::size_t j = i + 1;
    tag = Tag();
    if (j < s.size() && s[j] == '/') {
        tag.closing = true;
        ++j;
    }
    if (j >= s.size() || !isAlpha(s[j]))
        return std::string_view::npos;
    while (j < s.size() && (isAlpha(s[j]) || isDigit(s[j]) || s[j] == ':' || s[j] == '-' || s[j] == '_'))
        tag.name += lower(s[j++]);
    // Attributes up to the closing '>', quoted values may hold '>'.
    while (j < s.size() && s[j] != '>') {
        if (isSpace(s[j]) || s[j] == '/') {
            ++j;
            continue;
        }
        std::string name;
        while (j < s.size() && !isSpace(s[j]) && s[j] != '=' && s[j] != '>' && s[j] != '/')
            name += lower(s[j++]);
        if (name.empty()) {  // a stray '=' and the like
            ++j;
            continue;
        }
        while (j < s.size() && isSpace(s[j]))
            ++j;
        std::string_view value;
        if (j < s.size() && s[j] == '=') {
            ++j;
            while (j < s.size() && isSpace(s[j]))
                ++j;
            if (j < s.size() && (s[j] == '"' || s[j] == '\'')) {
                const char q = s[j++];
                // A quote that is never closed takes the rest of the page as the value.
                const std::size_t end = std::min(s.find(q, j), s.size());
                value = s.substr(j, end - j);
                j = end < s.size() ? end + 1 : end;
            } else {
                const std::size_t start = j;
                while (j < s.size() && !isSpace(s[j]) && s[j] != '>')
                    ++j;
                value = s.substr(start, j - start);
            }
        }
        if (name == "colspan")
            tag.colspan = spanValue(value, kMaxCols);
        else if (name == "rowspan")
            tag.rowspan = spanValue(value, kMaxRows);
        else if (name == "x:num" && !value.empty()) {
            tag.hasNum = true;
            tag.num = std::string(value);
        }
    }
    return j < s.size() ? j + 1 : s.size();
}

// One open table: its current row, the next column, the cell being read and the columns
// that cells with rowspan above still hold.
struct TableState {
    // Index of the current row in the output table, shared by all tables through m_nextRow.
    int row = -1;  // -1: between rows
    int col = 0;
    bool inCell = false;
    // cellCol and cellSpan fix where the open cell is stored, while col has already moved past it.
    int cellCol = 0;
    int cellSpan = 1;
    std::string text;
    // Set by blanks and block tags, and written only when more text follows.
    bool pendingSpace = false;
    bool pendingBreak = false;
    bool hasNum = false;
    std::string num;
    std::vector<int> heldUntil;  // by column: the first row no longer covered

    // True when a cell with rowspan from an earlier row still covers column c in the current row.
    bool held(int c) const { return c < static_cast<int>(heldUntil.size()) && heldUntil[static_cast<std::size_t>(c)] > row; }
};

// Scans the page once: run splits it into comments, tags, entities and text runs, onTag moves the
// state of the innermost open table, and each finished cell goes to m_sink. Nested tables each get
// their own TableState, but all rows take their numbers from m_nextRow, so an inner table's rows
// land in the one output table after the rows read before it.
class HtmlTables {
public:
    HtmlTables(Table& t, const ReadOptions& opt) : m_sink(t, opt), m_opt(opt) {}

    Failure run(std::string_view s)
    {
        std::size_t i = 0;
        const std::size_t n = s.size();
        while (i < n) {
            // Checked on every step, so a page with too many cells stops early rather than being
            // scanned to its end.
            if (m_sink.tooLarge())
                return {ReadError::TooLarge, "the page has too many cells"};
            const char c = s[i];
            if (c == '<') {
                // A comment that is never closed hides the rest of the page.
                if (startsWithNoCase(s, i, "<!--")) {
                    const std::size_t end = s.find("-->", i + 4);
                    i = end == std::string_view::npos ? n : end + 3;
                    continue;
                }
                // Doctype and processing instructions are skipped up to the next '>'.
                if (i + 1 < n && (s[i + 1] == '!' || s[i + 1] == '?')) {
                    const std::size_t end = s.find('>', i);
                    i = end == std::string_view::npos ? n : end + 1;
                    continue;
                }
                Tag tag;
                const std::size_t after = readTag(s, i, tag);
                if (after != std::string_view::npos) {
                    i = after;
                    // A script or style without its closing tag swallows the rest of the page.
                    if (!tag.closing && (tag.name == "script" || tag.name == "style")) {
                        // Their contents are no text of the page.
                        const std::size_t end = findNoCase(s, tag.name == "script" ? "</script" : "</style", i);
                        const std::size_t close = end == std::string_view::npos ? end : s.find('>', end);
                        i = close == std::string_view::npos ? n : close + 1;
                        continue;
                    }
                    // onTag fails only when the sink refuses a cell.
                    if (!onTag(tag))
                        return {ReadError::TooLarge, "the page has too many cells"};
                    continue;
                }
            }
            if (c == '&') {
                // Entities are decoded only inside a cell; elsewhere they fall through to the text
                // run, which is dropped outside cells.
                if (TableState* t = cell()) {
                    std::string decoded;
                    if (const std::size_t len = entityAt(s, i, decoded)) {
                        addText(*t, decoded);
                        i += len;
                        continue;
                    }
                }
            }
            // A run of plain text up to the next '<' or '&'.
            std::size_t end = i + 1;
            while (end < n && s[end] != '<' && s[end] != '&')
                ++end;
            if (TableState* t = cell())
                addRun(*t, s.substr(i, end - i));
            i = end;
        }
        // Tables left open are closed here, so their last cells are stored too.
        while (!m_tables.empty())
            if (!closeTable())
                return {ReadError::TooLarge, "the page has too many cells"};
        if (m_sink.tooLarge())
            return {ReadError::TooLarge, "the page has too many cells"};
        // The size is the number of rows and columns seen, capped by the caller's limits when they
        // are positive and always by kMaxRows and kMaxCols. Taking the max with the table's
        // current size never shrinks it.
        const int rows = std::min(m_nextRow, m_opt.maxRows > 0 ? std::min(m_opt.maxRows, kMaxRows) : kMaxRows);
        const int cols = std::min(m_cols, m_opt.maxCols > 0 ? std::min(m_opt.maxCols, kMaxCols) : kMaxCols);
        m_sink.table.setSize(std::max(rows, m_sink.table.rowCount()), std::max(cols, m_sink.table.colCount()));
        return {};
    }

private:
    // Only the innermost table's open cell collects text.
    TableState* cell() { return !m_tables.empty() && m_tables.back().inCell ? &m_tables.back() : nullptr; }

    // Rows and cells found outside any table are read as if a table were open.
    TableState& current()
    {
        if (m_tables.empty())  // rows and cells without a table
            m_tables.emplace_back();
        return m_tables.back();
    }

    bool onTag(const Tag& tag)
    {
        const std::string& name = tag.name;
        if (name == "table") {
            if (tag.closing)
                return m_ignoredTables > 0 ? (--m_ignoredTables, true) : m_tables.empty() || closeTable();
            if (m_tables.size() >= kMaxTableDepth) {
                ++m_ignoredTables;
                return true;
            }
            m_tables.emplace_back();
            return true;
        }
        if (name == "tr") {
            // A new row also ends the row before it, as an unclosed "<tr>" would imply.
            if (tag.closing)
                return m_tables.empty() || endRow(m_tables.back());
            TableState& t = current();
            if (!endRow(t))
                return false;
            startRow(t);
            return true;
        }
        if (name == "td" || name == "th") {
            if (tag.closing)
                return m_tables.empty() || endCell(m_tables.back());
            TableState& t = current();
            // A new cell also ends the cell before it, and a cell with no "<tr>" before it opens a
            // row.
            if (!endCell(t))
                return false;
            if (t.row < 0)
                startRow(t);
            // With rowspan=2 at column 0 of row 0, heldUntil[0] is 2, so in row 1 the first cell
            // moves to column 1.
            while (t.col < kMaxCols && t.held(t.col))
                ++t.col;
            t.inCell = true;
            t.cellCol = t.col;
            t.cellSpan = tag.colspan;
            t.text.clear();
            t.pendingSpace = t.pendingBreak = false;
            t.hasNum = tag.hasNum;
            t.num = tag.num;
            // Marks each column the cell spans as held until row + rowspan, capped at kMaxRows.
            if (tag.rowspan > 1 && t.col < kMaxCols) {
                const int last = std::min(t.col + tag.colspan, kMaxCols);
                if (static_cast<int>(t.heldUntil.size()) < last)
                    t.heldUntil.resize(static_cast<std::size_t>(last), 0);
                for (int c = t.col; c < last; ++c)
                    t.heldUntil[static_cast<std::size_t>(c)] =
                        static_cast<int>(std::min<long>(static_cast<long>(t.row) + tag.rowspan, kMaxRows));
            }
            // Only cellCol receives the text; the other columns under a colspan stay empty.
            t.col = static_cast<int>(std::min<long>(static_cast<long>(t.col) + tag.colspan, kMaxCols));
            m_cols = std::max(m_cols, t.col);
            return true;
        }
        if (TableState* t = cell()) {
            // "<br>" adds a line end at once unless the cell is empty; "<p>", "<div>" and "<li>"
            // only ask for one before the next text.
            if (name == "br") {
                if (!t->text.empty())
                    appendCapped(t->text, "\n");
                t->pendingSpace = t->pendingBreak = false;
            } else if (name == "p" || name == "div" || name == "li") {
                t->pendingBreak = !t->text.empty();
            }
        }
        return true;
    }

    void startRow(TableState& t)
    {
        // Once kMaxRows is reached every further row gets kMaxRows, and m_nextRow stops growing.
        t.row = m_nextRow < kMaxRows ? m_nextRow++ : kMaxRows;
        t.col = 0;
        m_sink.newRow();
    }

    bool endRow(TableState& t)
    {
        if (!endCell(t))
            return false;
        t.row = -1;
        return true;
    }

    // Trailing line ends are cut. With an x:num value the plain text is that value and the shown
    // text is the cell's text; when opt.shown is off, both are the plain text.
    bool endCell(TableState& t)
    {
        if (!t.inCell)
            return true;
        t.inCell = false;
        while (!t.text.empty() && t.text.back() == '\n')
            t.text.pop_back();
        const std::string_view shown = t.text;
        const std::string_view plain = t.hasNum ? std::string_view(t.num) : shown;
        const bool ok = m_sink.put(t.row, t.cellCol, plain, m_opt.shown ? shown : plain);
        t.text.clear();
        return ok;
    }

    // Precondition: at least one table is open. Ends its open row and cell, then drops it, so text
    // goes back to the enclosing table's cell.
    bool closeTable()
    {
        const bool ok = endRow(m_tables.back());
        m_tables.pop_back();
        return ok;
    }

    // A pending blank or break is written only between pieces of text, never at the start of a
    // cell or right after a line end.
    void addText(TableState& t, std::string_view text)
    {
        if (!t.text.empty() && t.text.back() != '\n' && (t.pendingBreak || t.pendingSpace))
            appendCapped(t.text, t.pendingBreak ? "\n" : " ");
        t.pendingSpace = t.pendingBreak = false;
        appendCapped(t.text, text);
    }

    // Plain text: runs of blanks and line ends show as one blank, none at the cell's ends.
    void addRun(TableState& t, std::string_view run)
    {
        std::size_t i = 0;
        while (i < run.size()) {
            if (isSpace(run[i])) {
                t.pendingSpace = true;
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < run.size() && !isSpace(run[end]))
                ++end;
            addText(t, run.substr(i, end - i));
            i = end;
        }
    }

    CellSink m_sink;
    // A reference: the options must outlive the scanner.
    const ReadOptions& m_opt;
    std::vector<TableState> m_tables;
    // Tables opened beyond kMaxTableDepth and not yet closed; their tags are ignored and their
    // cells count as cells of the outer table.
    int m_ignoredTables = 0;
    // One counter for every table, so rows of separate and nested tables never share a number.
    int m_nextRow = 0;
    // Widest column reached by any cell, used for the table's final width.
    int m_cols = 0;
};

}  // namespace

// An empty input fails as Empty. The charset read from a <meta> tag, possibly empty, goes with all
// the bytes to decodeText, and the decoded text is scanned.
Failure htmlBody(const std::uint8_t* data, std::size_t size, Table& out, const ReadOptions& opt)
{
    out.clear();
    if (size == 0)
        return {ReadError::Empty, "the file is empty"};
    const std::string charset =
        metaCharset(std::string_view(reinterpret_cast<const char*>(data), std::min(size, kMetaBytes)));
    std::string text;
    if (Failure f = decodeText(data, size, charset, text); f.kind != ReadError::None)
        return f;
    return HtmlTables(out, opt).run(text);
}

bool readHtml(const std::uint8_t* data, std::size_t size, Table& out, const ReadOptions& opt, std::string* error,
              ReadError* kind)
{
    return runReader(out, error, kind, [&] { return htmlBody(data, size, out, opt); });
}

}  // namespace zsheet
