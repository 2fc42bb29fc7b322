// Office Open XML workbooks (.xlsx, .xlsm): libzip + expat, one pass over each part.

#include "platform/sheet/read/ReadCommon.h"
#include "platform/sheet/read/ZipXml.h"

#include <charconv>
#include <cstring>
#include <map>

namespace zsheet {

namespace {

bool endsWith(std::string_view s, std::string_view suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A null or unparsable string gives fallback. from_chars stops at the first non-digit and only the
// error code is checked, so "12abc" gives 12.
int toInt(const char* s, int fallback)
{
    if (!s)
        return fallback;
    int v = fallback;
    const char* end = s + std::strlen(s);
    const auto r = std::from_chars(s, end, v);
    return r.ec == std::errc() ? v : fallback;
}

bool truthy(const char* s)
{
    // Only the exact strings "1" and "true" count as true.
    return s && (std::strcmp(s, "1") == 0 || std::strcmp(s, "true") == 0);
}

// "_x000D_" and the like stand for characters XML cannot carry.
void decodeEscapes(std::string& s)
{
    // Only the form _xHHHH_ with exactly four hex digits is decoded: "a_x000D_b" becomes a,
    // carriage return, b. Text that does not match stays as it is.
    if (s.find("_x") == std::string::npos)
        return;
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == '_' && i + 7 <= s.size() && s[i + 1] == 'x' && s[i + 6] == '_') {
            unsigned v = 0;
            const auto r = std::from_chars(s.data() + i + 2, s.data() + i + 6, v, 16);
            if (r.ec == std::errc() && r.ptr == s.data() + i + 6) {
                appendUtf8(out, static_cast<char32_t>(v));
                i += 7;
                continue;
            }
        }
        out.push_back(s[i++]);
    }
    s.swap(out);
}

// Maps each relationship Id to its type and target; a repeated Id keeps the last one. byType
// returns the first match in Id order, as std::map sorts keys.
struct Relationships : XmlHandler {
    struct Rel {
        std::string type, target;
    };
    std::map<std::string, Rel> byId;
    void start(std::string_view name, const char** a) override
    {
        if (name != "Relationship")
            return;
        const char* id = attr(a, "Id");
        const char* target = attr(a, "Target");
        const char* type = attr(a, "Type");
        if (id && target)
            byId[id] = Rel{type ? type : "", target};
    }
    void end(std::string_view) override {}
    const Rel* byType(std::string_view suffix) const
    {
        for (const auto& [id, rel] : byId)
            if (endsWith(rel.type, suffix))
                return &rel;
        return nullptr;
    }
};

// Collects sheets in document order, the active tab from the first workbookView only, and the 1904
// date flag.
struct WorkbookPart : XmlHandler {
    struct Sheet {
        std::string name, rid;
    };
    std::vector<Sheet> sheets;
    int activeTab = 0;
    bool sawView = false;
    bool date1904 = false;
    void start(std::string_view name, const char** a) override
    {
        if (name == "sheet") {
            const char* n = attr(a, "name");
            const char* id = attr(a, "id");  // r:id
            sheets.push_back(Sheet{n ? n : "", id ? id : ""});
        } else if (name == "workbookView" && !sawView) {
            sawView = true;
            activeTab = toInt(attr(a, "activeTab"), 0);
        } else if (name == "workbookPr") {
            date1904 = truthy(attr(a, "date1904"));
        }
    }
    void end(std::string_view) override {}
};

// depthInCellXfs is 1 directly inside cellXfs, so only xf elements that are its direct children
// add styles. For <cellXfs><xf><alignment/></xf>, the xf start adds a style and goes to 2,
// alignment goes to 3, and the end tags come back to 1.
struct StylesPart : XmlHandler {
    StyleTable& styles;
    int depthInCellXfs = 0;
    bool inNumFmts = false;  // conditional formats (dxfs) carry numFmt elements of their own
    explicit StylesPart(StyleTable& s) : styles(s) {}
    void start(std::string_view name, const char** a) override
    {
        if (name == "numFmts") {
            inNumFmts = true;
        } else if (name == "numFmt" && inNumFmts) {
            const char* code = attr(a, "formatCode");
            styles.addFormat(toInt(attr(a, "numFmtId"), 0), code ? code : "");
        } else if (name == "cellXfs") {
            depthInCellXfs = 1;
        } else if (depthInCellXfs) {
            if (depthInCellXfs == 1 && name == "xf")
                styles.addStyle(toInt(attr(a, "numFmtId"), 0));
            ++depthInCellXfs;
        }
    }
    void end(std::string_view name) override
    {
        if (name == "numFmts")
            inNumFmts = false;
        if (depthInCellXfs) {
            --depthInCellXfs;
            if (name == "cellXfs")
                depthInCellXfs = 0;
        }
    }
};

// Text of <si> / <is>: every <t>, also inside runs, but not phonetic runs (<rPh>).
struct RichText {
    // The counters allow nesting. Text counts only inside t and outside any rPh.
    int inT = 0;
    int inPhonetic = 0;
    std::string value;
    void start(std::string_view name)
    {
        if (name == "rPh")
            ++inPhonetic;
        else if (name == "t")
            ++inT;
    }
    void end(std::string_view name)
    {
        if (name == "rPh" && inPhonetic)
            --inPhonetic;
        else if (name == "t" && inT)
            --inT;
    }
    void text(std::string_view s)
    {
        if (inT && !inPhonetic)
            appendCapped(value, s);
    }
};

struct SharedStringsPart : XmlHandler {
    SharedTexts strings;
    bool inSi = false;
    RichText rich;
    void start(std::string_view name, const char**) override
    {
        // Each <si> starts empty. On its end the text is decoded and added, and too many strings
        // set failure.
        if (name == "si") {
            inSi = true;
            rich = RichText{};
        } else if (inSi) {
            rich.start(name);
        }
    }
    void end(std::string_view name) override
    {
        if (name == "si" && inSi) {
            inSi = false;
            decodeEscapes(rich.value);
            if (!strings.add(std::move(rich.value)) || strings.size() > kMaxCells)
                failure = "too many shared strings";
        } else if (inSi) {
            rich.end(name);
        }
    }
    void text(std::string_view s) override
    {
        if (inSi)
            rich.text(s);
    }
};

// "BC12" -> column 54 (0-based), row 11; -1 when absent.
void parseRef(const char* r, int& col, int& row)
{
    col = -1;
    row = -1;
    if (!r)
        return;
    long c = 0;
    const char* p = r;
    while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) {
        c = c * 26 + ((*p | 0x20) - 'a' + 1);
        if (c > kMaxCols)
            c = kMaxCols + 1;
        ++p;
    }
    if (p != r)
        col = static_cast<int>(c - 1);
    if (*p) {
        long v = 0;
        const auto res = std::from_chars(p, p + std::strlen(p), v);
        if (res.ec == std::errc() && v > 0)
            row = v > kMaxRows ? kMaxRows : static_cast<int>(v - 1);
    }
}

// Ignores everything before sheetData. It tracks the current row and column so that cells without
// a reference still get a place, and each <c> resets the cell fields before emit() writes the cell
// at </c>.
struct SheetPart : XmlHandler {
    CellSink& sink;
    StyleTable& styles;
    SharedTexts& shared;
    bool date1904;

    bool inData = false;
    int row = -1;
    int col = -1;
    // current cell
    bool inCell = false;
    std::string type;
    int style = 0;
    bool inV = false;
    bool inIs = false;
    std::string v;
    RichText rich;

    SheetPart(CellSink& s, StyleTable& st, SharedTexts& sh, bool d1904)
        : sink(s), styles(st), shared(sh), date1904(d1904)
    {
    }

    void start(std::string_view name, const char** a) override
    {
        if (!inData) {
            if (name == "sheetData")
                inData = true;
            return;
        }
        if (inCell) {
            if (name == "v") {
                inV = true;
            } else if (name == "is") {
                inIs = true;
                rich = RichText{};
            } else if (inIs) {
                rich.start(name);
            }
            return;
        }
        // The row attribute is 1-based; without it the row is the previous one plus 1. col is
        // reset so a cell without a reference lands in column 0.
        if (name == "row") {
            const char* ra = attr(a, "r");
            int r = -1;
            if (ra) {
                long rv = 0;
                const auto res = std::from_chars(ra, ra + std::strlen(ra), rv);
                if (res.ec == std::errc() && rv > 0)
                    r = rv > kMaxRows ? kMaxRows : static_cast<int>(rv - 1);
            }
            row = r >= 0 ? r : row + 1;
            col = -1;
            sink.newRow();
            if (sink.opt.maxRows > 0 && row >= sink.opt.maxRows)
                stop = true;
        } else if (name == "c") {
            // One pass over the attributes: this runs for every cell.
            const char* ref = nullptr;
            const char* t = nullptr;
            const char* st = nullptr;
            // Names are compared without their prefix; only the one-letter names r, t and s are
            // used.
            for (const char** p = a; *p; p += 2) {
                const std::string_view n = localName(p[0]);
                if (n.size() != 1)
                    continue;
                if (n[0] == 'r')
                    ref = p[1];
                else if (n[0] == 't')
                    t = p[1];
                else if (n[0] == 's')
                    st = p[1];
            }
            int c, r;
            parseRef(ref, c, r);
            // A cell reference overrides the current row. A cell beyond maxRows raises stop just
            // as a row would.
            if (r >= 0 && r != row) {
                row = r;
                if (sink.opt.maxRows > 0 && row >= sink.opt.maxRows)
                    stop = true;
            }
            if (row < 0)
                row = 0;
            // A cell without a column takes the one after the previous cell.
            col = c >= 0 ? c : col + 1;
            // A cell without a type is treated as a number.
            type = t ? t : "n";
            style = toInt(st, 0);
            inCell = true;
            v.clear();
            rich = RichText{};
        }
    }

    void end(std::string_view name) override
    {
        if (!inData)
            return;
        // Raising stop here means content after sheetData is not handled.
        if (name == "sheetData") {
            inData = false;
            stop = true;
            return;
        }
        if (!inCell)
            return;
        if (name == "v") {
            inV = false;
        } else if (name == "is") {
            inIs = false;
        } else if (inIs) {
            rich.end(name);
        } else if (name == "c") {
            inCell = false;
            emit();
            if (sink.tooLarge())
                failure = "the sheet has too many cells";
        }
    }

    void text(std::string_view s) override
    {
        if (inV)
            appendCapped(v, s);
        else if (inIs)
            rich.text(s);
    }

    void emit()
    {
        // The sink decides whether the cell is written, given its position and whether it has any
        // content.
        if (sink.skip(row, col, !v.empty() || !rich.value.empty()))
            return;
        // Here v holds an index into the shared strings; an index out of range or unparsable
        // writes nothing.
        if (type == "s") {
            std::size_t idx = 0;
            Table::TextId id = 0;
            const auto r = std::from_chars(v.data(), v.data() + v.size(), idx);
            if (r.ec == std::errc() && shared.id(idx, sink.table, id))
                sink.text(row, col, id, &styles.forStyle(style));
        } else if (type == "inlineStr") {
            decodeEscapes(rich.value);
            sink.text(row, col, rich.value, &styles.forStyle(style));
        } else if (type == "str" || type == "e") {
            decodeEscapes(v);
            sink.text(row, col, v);
        } else if (type == "b") {
            const bool t = v == "1" || v == "true";
            sink.put(row, col, t ? "True" : "False", sink.opt.shown ? (t ? "ИСТИНА" : "ЛОЖЬ") : "");
        } else if (type == "d") {
            // ISO date text: yyyy-mm-dd[Thh:mm:ss]
            DateTimeParts p;
            // A date that fails to parse is kept as plain text.
            if (parseIsoDateTime(v, p)) {
                std::string plain = plainDate(p, false);
                sink.put(row, col, plain, sink.opt.shown ? plain : std::string());
            } else {
                sink.text(row, col, v);
            }
        } else {
            if (v.empty())
                return;
            double d = 0;
            const char* b = v.data();
            const char* e = b + v.size();
            // from_chars accepts neither leading whitespace nor '+', so both are skipped first.
            // The rest must parse completely: " +1.5" gives 1.5, while "1.5x" stays text.
            while (b < e && (*b == ' ' || *b == '\t' || *b == '\n' || *b == '\r'))
                ++b;
            if (b < e && *b == '+')
                ++b;
            const auto r = std::from_chars(b, e, d);
            if (r.ec == std::errc() && r.ptr == e)
                sink.number(row, col, d, styles.forStyle(style), date1904);
            else
                sink.text(row, col, v);
        }
    }
};

}  // namespace

Failure xlsxBody(const std::uint8_t* data, std::size_t size, Table& out, const ReadOptions& opt)
{
    out.clear();
    if (size == 0)
        return readFailure(out, ReadError::Empty, "the file is empty");
    ZipPackage zip;
    Failure failure;
    if (!openWorkbookPackage(zip, data, size, "an .xlsx workbook", out, &failure))
        return failure;
    std::string err;
    // The workbook part: from the package relationships, else the usual place.
    std::string workbook;
    // The package relationships name the workbook part. If they don't, or the part they name is
    // absent, xl/workbook.xml is used.
    if (zip.has("_rels/.rels")) {
        Relationships rels;
        if (zip.parse("_rels/.rels", rels, &err))
            if (const auto* r = rels.byType("/officeDocument"))
                workbook = resolvePart("", r->target);
    }
    if (workbook.empty() || !zip.has(workbook))
        workbook = "xl/workbook.xml";
    if (!zip.has(workbook)) {
        // A content.xml part marks an OpenDocument package, which gets its own message.
        if (zip.has("content.xml"))
            return readFailure(out, ReadError::WrongFormat, "an OpenDocument file, not an .xlsx workbook");
        return readFailure(out, ReadError::WrongFormat, "a zip archive without a workbook");
    }
    WorkbookPart wb;
    if (!zip.parse(workbook, wb, &err))
        return readFailure(out, ReadError::Corrupt, err);
    if (wb.sheets.empty())
        return readFailure(out, ReadError::Corrupt, "the workbook has no sheets");

    const std::size_t slash = workbook.rfind('/');
    // The relationships of "xl/workbook.xml" live in "xl/_rels/workbook.xml.rels"; a workbook with
    // no folder gives "_rels/workbook.xml.rels".
    const std::string relsPart = (slash == std::string::npos ? std::string() : workbook.substr(0, slash + 1)) +
                                 "_rels/" + workbook.substr(slash == std::string::npos ? 0 : slash + 1) + ".rels";
    Relationships rels;
    if (!zip.parse(relsPart, rels, &err))
        return readFailure(out, ReadError::Corrupt, err);

    int active = wb.activeTab;
    if (active < 0 || active >= static_cast<int>(wb.sheets.size()))
        active = 0;
    const WorkbookPart::Sheet& sheet = wb.sheets[static_cast<std::size_t>(active)];
    // The active sheet's part is found through its relationship id; if there is none, the result
    // is Corrupt.
    const auto it = rels.byId.find(sheet.rid);
    if (it == rels.byId.end())
        return readFailure(out, ReadError::Corrupt, "the active sheet has no part");
    const std::string sheetPart = resolvePart(workbook, it->second.target);

    StyleTable styles;
    // The styles and shared strings parts are optional. If one is missing, the sheet is read
    // without it, and an error arises only when a part is present but fails to parse.
    if (const auto* r = rels.byType("/styles")) {
        StylesPart sp(styles);
        const std::string part = resolvePart(workbook, r->target);
        if (zip.has(part) && !zip.parse(part, sp, &err))
            return readFailure(out, ReadError::Corrupt, err);
    }
    SharedStringsPart ss;
    if (const auto* r = rels.byType("/sharedStrings")) {
        const std::string part = resolvePart(workbook, r->target);
        if (zip.has(part) && !zip.parse(part, ss, &err))
            return readFailure(out, ss.failure.empty() ? ReadError::Corrupt : ReadError::TooLarge, err);
    }

    CellSink sink(out, opt);
    SheetPart sp(sink, styles, ss.strings, wb.date1904);
    if (!zip.parse(sheetPart, sp, &err))
        return readFailure(out, sink.tooLarge() ? ReadError::TooLarge : ReadError::Corrupt, err);
    out.setSheetName(sheet.name);
    return {};
}

bool readXlsx(const std::uint8_t* data, std::size_t size, Table& out, const ReadOptions& opt, std::string* error,
              ReadError* kind)
{
    // runReader receives the work as a lambda that captures the arguments by reference.
    return runReader(out, error, kind, [&] { return xlsxBody(data, size, out, opt); });
}

}  // namespace zsheet
