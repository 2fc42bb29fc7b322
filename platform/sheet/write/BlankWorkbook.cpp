/*
 * Edits one worksheet of an existing .xlsx file. open reads every zip member into memory, finds
 * the workbook part through the package relationships, and parses the workbook and the active
 * sheet into pugixml documents held in Impl. Cell writes and row inserts or deletes change those
 * documents directly; findRow walks rows forward from rowHint, and shift keeps merges,
 * validations, drawings, breaks and defined names in step. prepareForSave copies the sheet, and a
 * changed drawing, back into the member list. save then drops the calculation chain, asks for a
 * full recalculation and writes all members to a temporary file that replaces the target. open
 * must succeed first, and selectSheet stores the current sheet's edits in the members before it
 * loads another.
 */
#include "platform/sheet/write/BlankWorkbook.h"

#include "platform/sheet/write/CellRef.h"

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

namespace zsheet {

namespace {

// One archive member with its whole inflated content. open keeps members in archive order and save
// writes them in that order, so every edit has to reach these strings.
struct Entry {
    std::string name;
    std::string data;
};

// The part of an element name after its namespace prefix ("x:row" -> "row").
std::string_view localName(const pugi::xml_node& n)
{
    std::string_view s = n.name();
    const size_t colon = s.find(':');
    return colon == std::string_view::npos ? s : s.substr(colon + 1);
}

// First element child whose name matches after any prefix. It gives a null node when none does,
// and pugixml lets chained calls on a null node run and yield nothing.
pugi::xml_node child(pugi::xml_node parent, std::string_view local)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && localName(c) == local)
            return c;
    return {};
}

// Collects the matches before returning, so a caller may remove nodes from the parent while it
// loops over the list.
std::vector<pugi::xml_node> children(pugi::xml_node parent, std::string_view local)
{
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && localName(c) == local)
            out.push_back(c);
    return out;
}

// Every element of that local name below `root`, in document order.
std::vector<pugi::xml_node> descendants(const pugi::xml_node& root, std::string_view local)
{
    // The walker visits every node below root, returning true each time so the walk never stops
    // early.
    std::vector<pugi::xml_node> out;
    struct Walker : pugi::xml_tree_walker {
        std::string_view want;
        std::vector<pugi::xml_node>* out;
        bool for_each(pugi::xml_node& n) override
        {
            if (n.type() == pugi::node_element && localName(n) == want)
                out->push_back(n);
            return true;
        }
    } w;
    w.want = local;
    w.out = &out;
    const_cast<pugi::xml_node&>(root).traverse(w);
    return out;
}

// Returns the prefix with its colon ("x:worksheet" gives "x:"), so elements added later carry the
// same prefix as the document's root.
std::string prefixOf(const pugi::xml_node& n)
{
    std::string_view s = n.name();
    const size_t colon = s.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(s.substr(0, colon + 1));
}

// Joins a relationship target with the folder of the part that holds the relationship.
std::string resolveTarget(const std::string& sourceFolder, std::string target)
{
    // A leading slash makes the target relative to the package root, so it only loses the slash.
    if (!target.empty() && target[0] == '/')
        return target.substr(1);
    std::string path = sourceFolder + target;
    std::vector<std::string> parts;
    std::stringstream ss(path);
    std::string piece;
    // Joins the two, then normalises. "xl/worksheets/" with "../drawings/drawing1.xml" splits into
    // xl, worksheets, .., drawings and drawing1.xml; the ".." drops worksheets, giving
    // "xl/drawings/drawing1.xml". Extra ".." segments stop at the root.
    while (std::getline(ss, piece, '/')) {
        if (piece.empty() || piece == ".")
            continue;
        if (piece == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(piece);
    }
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty())
            out += '/';
        out += p;
    }
    return out;
}

// Keeps the trailing slash, so "xl/workbook.xml" gives "xl/" and a bare name gives an empty
// folder, ready to be put in front of a relative target.
std::string folderOf(const std::string& part)
{
    const size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A part's relationships live in a _rels folder beside it: "xl/workbook.xml" maps to
// "xl/_rels/workbook.xml.rels".
std::string relsPathOf(const std::string& part)
{
    return folderOf(part) + "_rels/" + part.substr(folderOf(part).size()) + ".rels";
}

bool endsWith(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// XML 1.0 cannot carry most control characters; the spreadsheet program drops them too.
std::string xmlSafe(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Only bytes below 0x20 other than tab, newline and carriage return are dropped; every
        // byte of a UTF-8 sequence is 0x80 or more and stays.
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r')
            continue;
        out += c;
    }
    return out;
}

// to_chars without a format gives the shortest text that reads back as the same double, so 0.1 is
// written as "0.1".
std::string numberText(double v)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

// A row with no r reads as 0; normaliseSheet gives every row one, so later calls see real numbers.
int rowOf(const pugi::xml_node& row) { return row.attribute("r").as_int(); }

bool cellPos(const pugi::xml_node& c, int* row, int* col)
{
    return parseCellName(c.attribute("r").value(), row, col);
}

// The declaration is kept, so saved parts still begin with it. Whitespace-only text that is an
// element's only child is also kept, so a cell text of a single space survives a load and save.
constexpr unsigned kParse = pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single;

}  // namespace

// All state of an open workbook. A BlankWorkbook that has not opened a file holds an empty one,
// which save rejects because sheetPart is empty.
struct BlankWorkbook::Impl {
    std::vector<Entry> entries;
    // Archive path of the workbook part, taken from the package relationships or defaulting to
    // "xl/workbook.xml".
    std::string workbookPart;
    // Member whose content prepareForSave replaces with the serialised sheet document.
    std::string sheetPart;
    std::string sheetNameValue;
    int sheetIndex = 0;  // position in <sheets>, for localSheetId
    // Parsed by open and kept for the whole session; shift edits its defined names, and save adds
    // calcPr before writing it back.
    pugi::xml_document workbook;
    pugi::xml_document sheet;
    // Filled lazily by loadSharedStrings with one entry per <si>, so entry i matches a cell value
    // of i.
    std::vector<std::string> sharedStrings;
    bool sharedLoaded = false;
    std::string ns;  // element prefix of the sheet ("" or "x:")
    // Must never point at a removed row; shift and loadSheet clear it whenever that could happen.
    pugi::xml_node rowHint;  // the row found last: writes go row after row
    std::string drawingPart;          // pictures and shapes of the sheet, if any
    pugi::xml_document drawing;
    // Set only when shiftDrawing moved an anchor, so an untouched drawing part keeps its original
    // bytes.
    bool drawingChanged = false;

    // Linear search by exact, case-sensitive name.
    Entry* find(const std::string& name)
    {
        for (auto& e : entries)
            if (e.name == name)
                return &e;
        return nullptr;
    }
    const Entry* find(const std::string& name) const { return const_cast<Impl*>(this)->find(name); }

    pugi::xml_node sheetData() const { return child(sheet.document_element(), "sheetData"); }

    bool loadSheet(const std::string& part, std::string* error);
    void normaliseSheet();
    void unshareFormulas();
    pugi::xml_node findRow(int r, bool create);
    pugi::xml_node findCell(int r, int c, bool create);
    int cellStyleFor(const pugi::xml_node& row, int col) const;
    void shift(const RowShift& sh);
    void loadDrawing();
    void shiftDrawing(const RowShift& sh);
    void loadSharedStrings();
    void prepareForSave();
    std::string relsTarget(const std::string& relsPart, const std::string& id) const;
};

BlankWorkbook::BlankWorkbook() : d(std::make_unique<Impl>()) {}
BlankWorkbook::~BlankWorkbook() = default;
BlankWorkbook::BlankWorkbook(BlankWorkbook&&) noexcept = default;
BlankWorkbook& BlankWorkbook::operator=(BlankWorkbook&&) noexcept = default;

// Reparses the relationships part on each call and returns the Target, still relative, of the
// Relationship whose Id matches. A missing part, unreadable XML or no match gives an empty string.
std::string BlankWorkbook::Impl::relsTarget(const std::string& relsPart, const std::string& id) const
{
    const Entry* e = find(relsPart);
    if (!e)
        return {};
    pugi::xml_document rels;
    if (!rels.load_buffer(e->data.data(), e->data.size(), kParse))
        return {};
    for (auto r : children(rels.document_element(), "Relationship"))
        if (id == r.attribute("Id").value())
            return r.attribute("Target").value();
    return {};
}

bool BlankWorkbook::open(const std::string& path, std::string* error)
{
    // Starts with a fresh Impl, so a failed open keeps nothing from an earlier file and save
    // reports that no workbook is open.
    d = std::make_unique<Impl>();
    auto fail = [&](const std::string& msg) {
        if (error)
            *error = msg;
        return false;
    };
    int zerr = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &zerr);
    if (!z) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, zerr);
        std::string msg = path + ": " + zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return fail(msg);
    }
    const zip_int64_t n = zip_get_num_entries(z, 0);
    // Every file member is inflated now, and the archive is released before any XML is read; save
    // never reads the source file again.
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(z, i, 0, &st) != 0)
            continue;
        Entry e;
        e.name = st.name;
        // Names ending in a slash are folder entries with no content, and they are not written
        // back.
        if (!e.name.empty() && e.name.back() == '/')
            continue;
        zip_file_t* f = zip_fopen_index(z, i, 0);
        if (!f) {
            zip_close(z);
            return fail(path + ": " + e.name + ": cannot be read");
        }
        e.data.resize(st.size);
        zip_uint64_t got = 0;
        // zip_fread may return fewer bytes than asked, so it is called until st.size bytes have
        // arrived. An error or an early end leaves got short, and the member is reported as
        // truncated.
        while (got < st.size) {
            const zip_int64_t r = zip_fread(f, e.data.data() + got, st.size - got);
            if (r <= 0)
                break;
            got += static_cast<zip_uint64_t>(r);
        }
        zip_fclose(f);
        if (got != st.size) {
            zip_close(z);
            return fail(path + ": " + e.name + ": truncated");
        }
        d->entries.push_back(std::move(e));
    }
    // The archive was opened read-only, so discarding it loses nothing.
    zip_discard(z);

    // The workbook part from the package relationships.
    d->workbookPart = "xl/workbook.xml";
    // When several relationships end in /officeDocument, the last one wins; without a readable
    // _rels/.rels the default path stays.
    if (const Entry* rels = d->find("_rels/.rels")) {
        pugi::xml_document doc;
        if (doc.load_buffer(rels->data.data(), rels->data.size(), kParse))
            for (auto r : children(doc.document_element(), "Relationship"))
                if (endsWith(r.attribute("Type").value(), "/officeDocument"))
                    d->workbookPart = resolveTarget("", r.attribute("Target").value());
    }
    const Entry* wb = d->find(d->workbookPart);
    if (!wb)
        return fail(path + ": not an .xlsx workbook");
    if (!d->workbook.load_buffer(wb->data.data(), wb->data.size(), kParse))
        return fail(path + ": " + d->workbookPart + " is not readable XML");

    pugi::xml_node root = d->workbook.document_element();
    // The sheet that was active when the file was saved is the one edited; a missing or
    // out-of-range activeTab falls back to the first sheet.
    int active = 0;
    if (auto views = child(root, "bookViews"))
        if (auto view = child(views, "workbookView"))
            active = view.attribute("activeTab").as_int(0);
    const auto sheets = children(child(root, "sheets"), "sheet");
    if (sheets.empty())
        return fail(path + ": the workbook has no sheets");
    if (active < 0 || active >= static_cast<int>(sheets.size()))
        active = 0;
    d->sheetIndex = active;
    d->sheetNameValue = sheets[active].attribute("name").value();
    std::string rid;
    // The relationship id is taken from the attribute whose name ends in ":id", whatever its
    // prefix; if there are several, the last one counts.
    for (auto a = sheets[active].first_attribute(); a; a = a.next_attribute())
        if (endsWith(a.name(), ":id"))
            rid = a.value();
    const std::string target = d->relsTarget(relsPathOf(d->workbookPart), rid);
    if (target.empty())
        return fail(path + ": the sheet \"" + d->sheetNameValue + "\" has no part");
    // Targets in the workbook's relationships are relative to the workbook's folder.
    return d->loadSheet(resolveTarget(folderOf(d->workbookPart), target), error);
}

bool BlankWorkbook::Impl::loadSheet(const std::string& part, std::string* error)
{
    const Entry* e = find(part);
    // A sheet without sheetData is refused, because every cell operation starts from it.
    if (!e || !sheet.load_buffer(e->data.data(), e->data.size(), kParse) || !sheetData()) {
        if (error)
            *error = part + ": not a readable worksheet";
        return false;
    }
    sheetPart = part;
    rowHint = pugi::xml_node();
    ns = prefixOf(sheet.document_element());
    // Rows and cells are numbered first, because unshareFormulas reads cell positions from the r
    // attributes this fills in.
    normaliseSheet();
    unshareFormulas();
    loadDrawing();
    return true;
}

// Switches the edited sheet by exact name. It returns false, leaving the current sheet loaded,
// when no sheet has that name or its relationship has no target.
bool BlankWorkbook::selectSheet(std::string_view name)
{
    pugi::xml_node root = d->workbook.document_element();
    const auto sheets = children(child(root, "sheets"), "sheet");
    for (size_t i = 0; i < sheets.size(); ++i) {
        if (name != sheets[i].attribute("name").value())
            continue;
        // Keep what was done to the current sheet.
        d->prepareForSave();
        std::string rid;
        for (auto a = sheets[i].first_attribute(); a; a = a.next_attribute())
            if (endsWith(a.name(), ":id"))
                rid = a.value();
        const std::string target = d->relsTarget(relsPathOf(d->workbookPart), rid);
        if (target.empty())
            return false;
        // The old document is emptied only after its content was written into the members and the
        // new target was found.
        d->sheet.reset();
        d->sheetIndex = static_cast<int>(i);
        d->sheetNameValue = std::string(name);
        return d->loadSheet(resolveTarget(folderOf(d->workbookPart), target), nullptr);
    }
    return false;
}

std::string BlankWorkbook::sheetName() const { return d->sheetNameValue; }

// Gives every row and cell its r= (optional in the format) and drops the spans hints,
// which go stale when cells are added.
void BlankWorkbook::Impl::normaliseSheet()
{
    // A row whose r is missing, or 0 or less, takes the number after the previous row: a row r="3"
    // followed by a row without r makes that row 4. A cell without a readable position likewise
    // takes the column after the previous cell.
    int nextRow = 1;
    for (auto row : children(sheetData(), "row")) {
        int r = row.attribute("r").as_int(0);
        if (r <= 0) {
            r = nextRow;
            if (row.attribute("r"))
                row.attribute("r").set_value(r);
            else
                row.append_attribute("r") = r;
        }
        nextRow = r + 1;
        row.remove_attribute("spans");
        int nextCol = 1;
        for (auto c : children(row, "c")) {
            int cr = 0, cc = 0;
            if (!cellPos(c, &cr, &cc)) {
                cc = nextCol;
                const std::string name = cellName(r, cc);
                if (c.attribute("r"))
                    c.attribute("r").set_value(name.c_str());
                else
                    c.prepend_attribute("r") = name.c_str();
            }
            nextCol = cc + 1;
        }
    }
}

// Turns every shared formula into a plain one. The first pass records, per si, the text and
// position of the cell that carries the formula text. The second pass gives each cell of the group
// that text, moved by the cell's row and column distance from that cell. For example, a master at
// B2 holding "A2*2" gives the cell at B5 its text offset by 3 rows and 0 columns. A group with no
// master gets empty text. Afterwards each formula stands alone, so shift can rewrite every text
// separately and no si or ref range can go stale.
void BlankWorkbook::Impl::unshareFormulas()
{
    struct Master {
        std::string text;
        int row = 0, col = 0;
    };
    std::map<std::string, Master> masters;
    const auto cells = descendants(sheetData(), "c");
    for (const auto& c : cells) {
        auto f = child(c, "f");
        if (!f || std::strcmp(f.attribute("t").value(), "shared") != 0 || !*f.child_value())
            continue;
        Master m;
        m.text = f.child_value();
        cellPos(c, &m.row, &m.col);
        masters[f.attribute("si").value()] = m;
    }
    for (const auto& c : cells) {
        auto f = child(c, "f");
        if (!f || std::strcmp(f.attribute("t").value(), "shared") != 0)
            continue;
        const auto it = masters.find(f.attribute("si").value());
        std::string text;
        if (it != masters.end()) {
            int r = 0, col = 0;
            cellPos(c, &r, &col);
            text = offsetFormula(it->second.text, r - it->second.row, col - it->second.col);
        }
        // The master also loses t, si and ref, and its text is rewritten with a zero offset.
        f.remove_attribute("t");
        f.remove_attribute("si");
        f.remove_attribute("ref");
        f.text().set(text.c_str());
    }
}

// Rows are taken to be sorted by r. On a miss, after holds the last row numbered below r, and the
// new row goes right after it, or first when there is none. With rows 1, 2 and 5 and the hint at
// row 2, asking for row 3 stops at row 5 and inserts after row 2. Elements other than rows are
// passed over.
pugi::xml_node BlankWorkbook::Impl::findRow(int r, bool create)
{
    pugi::xml_node data = sheetData();
    pugi::xml_node after;
    auto isRow = [](const pugi::xml_node& n) { return n.type() == pugi::node_element && localName(n) == "row"; };
    if (rowHint && rowOf(rowHint) <= r) {
        // Forward from the row used last (the usual case: filling rows one after another).
        for (pugi::xml_node row = rowHint; row; row = row.next_sibling()) {
            if (!isRow(row))
                continue;
            const int rr = rowOf(row);
            if (rr == r) {
                rowHint = row;
                return row;
            }
            if (rr > r)
                break;
            after = row;
        }
    } else {
        // Otherwise from the back: blanks are filled near their end.
        for (pugi::xml_node row = data.last_child(); row; row = row.previous_sibling()) {
            if (!isRow(row))
                continue;
            const int rr = rowOf(row);
            if (rr == r) {
                rowHint = row;
                return row;
            }
            if (rr < r) {
                after = row;
                break;
            }
        }
    }
    if (!create)
        return {};
    const std::string name = ns + "row";
    // New rows carry the sheet's own prefix, so they match the rows around them.
    pugi::xml_node row = after ? data.insert_child_after(name.c_str(), after) : data.prepend_child(name.c_str());
    row.append_attribute("r") = r;
    rowHint = row;
    return row;
}

// A new cell takes the row's style when the row has customFormat and s. Otherwise it takes the
// style of the first col range whose min to max covers the column. -1 means no s attribute is
// written.
int BlankWorkbook::Impl::cellStyleFor(const pugi::xml_node& row, int col) const
{
    if (row.attribute("customFormat").as_bool() && row.attribute("s"))
        return row.attribute("s").as_int();
    if (auto cols = child(sheet.document_element(), "cols"))
        for (auto c : children(cols, "col"))
            if (col >= c.attribute("min").as_int() && col <= c.attribute("max").as_int() && c.attribute("style"))
                return c.attribute("style").as_int();
    return -1;
}

// Cells of a row are taken to be sorted by column, and only the column part of each r is compared.
// A new cell goes before the first cell with a larger column, or at the end of the row, and gets
// its r and an inherited style.
pugi::xml_node BlankWorkbook::Impl::findCell(int r, int c, bool create)
{
    pugi::xml_node row = findRow(r, create);
    if (!row)
        return {};
    pugi::xml_node before;
    for (auto cell : children(row, "c")) {
        int cr = 0, cc = 0;
        cellPos(cell, &cr, &cc);
        if (cc == c)
            return cell;
        if (cc > c) {
            before = cell;
            break;
        }
    }
    if (!create)
        return {};
    const std::string name = ns + "c";
    pugi::xml_node cell = before ? row.insert_child_before(name.c_str(), before) : row.append_child(name.c_str());
    cell.append_attribute("r") = cellName(r, c).c_str();
    const int style = cellStyleFor(row, c);
    if (style >= 0)
        cell.append_attribute("s") = style;
    return cell;
}

namespace {
// Drops every child (value, formula, inline string) and the type, but keeps r and s, so the cell
// keeps its place and its format.
void clearContent(pugi::xml_node cell)
{
    while (cell.first_child())
        cell.remove_child(cell.first_child());
    cell.remove_attribute("t");
}
}  // namespace

// Stores the text as an inline string, so the shared strings part is never changed.
void BlankWorkbook::setText(int row, int column, std::string_view text)
{
    pugi::xml_node cell = d->findCell(row, column, true);
    clearContent(cell);
    cell.append_attribute("t") = "inlineStr";
    pugi::xml_node t = cell.append_child((d->ns + "is").c_str()).append_child((d->ns + "t").c_str());
    const std::string safe = xmlSafe(text);
    // Leading or trailing spaces, or a newline, need xml:space="preserve": " a" gets it, "a b"
    // does not.
    if (!safe.empty() && (safe.front() == ' ' || safe.back() == ' ' || safe.find('\n') != std::string::npos))
        t.append_attribute("xml:space") = "preserve";
    t.text().set(safe.c_str());
}

void BlankWorkbook::setNumber(int row, int column, double value)
{
    pugi::xml_node cell = d->findCell(row, column, true);
    clearContent(cell);
    // With no t attribute, the cell is numeric by default.
    cell.append_child((d->ns + "v").c_str()).text().set(numberText(value).c_str());
}

void BlankWorkbook::setDate(int row, int column, int year, int month, int day, int hour, int minute, int second)
{
    // Days from 1899-12-30 (the day number 0 of the 1900 date system, as it is used from
    // March 1900 on) by the civil-from-days arithmetic.
    auto daysFromCivil = [](int y, int m, int d) {
        y -= m <= 2;
        const int era = (y >= 0 ? y : y - 399) / 400;
        const int yoe = y - era * 400;
        const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + doe - 719468;  // days since 1970-01-01
    };
    // daysFromCivil(1899, 12, 30) is -25569, so 1970-01-01 gives 25569 and 2000-01-01 gives 10957
    // + 25569 = 36526. A time of 06:00:00 adds 21600 / 86400 = 0.25. The arguments are not
    // range-checked.
    const double days = daysFromCivil(year, month, day) - daysFromCivil(1899, 12, 30);
    setNumber(row, column, days + (hour * 3600 + minute * 60 + second) / 86400.0);
}

void BlankWorkbook::setFormula(int row, int column, std::string_view formula)
{
    // A leading = is dropped, because the stored formula text has none.
    if (!formula.empty() && formula.front() == '=')
        formula.remove_prefix(1);
    pugi::xml_node cell = d->findCell(row, column, true);
    clearContent(cell);
    cell.append_child((d->ns + "f").c_str()).text().set(xmlSafe(formula).c_str());
}

// Looks the cell up without creating it, so clearing a cell that does not exist adds nothing.
void BlankWorkbook::clearCell(int row, int column)
{
    if (pugi::xml_node cell = d->findCell(row, column, false))
        clearContent(cell);
}

// Pictures and shapes are anchored to cells (rows counted from 0) in the drawing part.
void BlankWorkbook::Impl::loadDrawing()
{
    // The previous sheet's drawing is forgotten first. A sheet without a drawing, or whose drawing
    // part cannot be found or parsed, leaves drawingPart empty, and shiftDrawing then does
    // nothing.
    drawingPart.clear();
    drawing.reset();
    drawingChanged = false;
    const pugi::xml_node d = child(sheet.document_element(), "drawing");
    if (!d)
        return;
    std::string rid;
    for (auto a = d.first_attribute(); a; a = a.next_attribute())
        if (endsWith(a.name(), ":id"))
            rid = a.value();
    // The drawing's relationship lives in the sheet's own _rels file, and its target is relative
    // to the sheet's folder.
    const std::string target = relsTarget(relsPathOf(sheetPart), rid);
    if (target.empty())
        return;
    const std::string part = resolveTarget(folderOf(sheetPart), target);
    const Entry* e = find(part);
    if (e && drawing.load_buffer(e->data.data(), e->data.size(), kParse))
        drawingPart = part;
}

// Moves the from and to anchors of every picture and shape by the same rule that moves rows.
void BlankWorkbook::Impl::shiftDrawing(const RowShift& sh)
{
    if (drawingPart.empty())
        return;
    // last is the final deleted row: at 5 with count -3 deletes rows 5 to 7, so last is 7. It is
    // not used for inserts.
    const int last = sh.count < 0 ? sh.at - sh.count - 1 : 0;
    for (const char* corner : {"from", "to"})
        for (auto anchor : descendants(drawing.document_element(), corner)) {
            pugi::xml_node rowNode = child(anchor, "row");
            if (!rowNode)
                continue;
            // Anchor rows count from 0, so they are turned into row numbers first and back again
            // when stored. With at 5 and count -3, an anchor on row 9 moves to 6 and one on row 6
            // moves to 5; with at 5 and count 2, row 5 moves to 7.
            const int row = std::atoi(rowNode.child_value()) + 1;
            int moved = row;
            if (sh.count > 0 && row >= sh.at)
                moved = row + sh.count;
            else if (sh.count < 0 && row > last)
                moved = row + sh.count;
            else if (sh.count < 0 && row >= sh.at)
                moved = sh.at;  // its rows are gone: it sits where they were
            if (moved != row) {
                rowNode.text().set(std::to_string(moved - 1).c_str());
                drawingChanged = true;
            }
        }
}

// Applies one insert (count above 0) or delete (count below 0) of whole rows. It updates the
// drawing, rows and cell addresses, cell formulas and their ref ranges, merges, conditional
// formats, validations, hyperlinks, the filter, row breaks and the workbook's defined names.
void BlankWorkbook::Impl::shift(const RowShift& sh)
{
    shiftDrawing(sh);
    pugi::xml_node data = sheetData();
    const int n = sh.count;
    // last is computed as in shiftDrawing: at - count - 1 with count negative.
    const int last = n < 0 ? sh.at - n - 1 : 0;

    // Rows and cells.
    for (auto row : children(data, "row")) {
        const int r = rowOf(row);
        int nr = r;
        if (n > 0 && r >= sh.at)
            nr = r + n;
        if (n < 0) {
            // Deleted rows go with their cells; the hint is cleared so findRow never starts from a
            // detached node.
            if (r >= sh.at && r <= last) {
                if (row == rowHint)
                    rowHint = pugi::xml_node();
                data.remove_child(row);
                continue;
            }
            if (r > last)
                nr = r + n;
        }
        if (nr == r)
            continue;
        row.attribute("r").set_value(nr);
        // Only the row part of each cell address changes; the column is kept.
        for (auto c : children(row, "c")) {
            int cr = 0, cc = 0;
            cellPos(c, &cr, &cc);
            c.attribute("r").set_value(cellName(nr, cc).c_str());
        }
    }

    // Formulas of the sheet.
    for (auto f : descendants(data, "f")) {
        const std::string text = f.child_value();
        if (!text.empty()) {
            // The text is stored again only when shifting changed it; a ref attribute is always
            // rewritten through shiftRangeList.
            const std::string moved = shiftFormulaRows(text, sh, sheetNameValue, true);
            if (moved != text)
                f.text().set(moved.c_str());
        }
        if (auto ref = f.attribute("ref")) {
            const std::string moved = shiftRangeList(ref.value(), sh);
            ref.set_value(moved.c_str());
        }
    }

    // Ranges kept in the sheet beside the cells.
    pugi::xml_node root = sheet.document_element();
    if (auto merges = child(root, "mergeCells")) {
        for (auto m : children(merges, "mergeCell")) {
            // A merge that shifts to nothing, or to a single cell with no colon left, is removed.
            // The count attribute is updated only where the file had one, and an empty mergeCells
            // element is dropped.
            const std::string moved = shiftRangeList(m.attribute("ref").value(), sh);
            if (moved.empty() || moved.find(':') == std::string::npos)
                merges.remove_child(m);
            else
                m.attribute("ref").set_value(moved.c_str());
        }
        const size_t count = children(merges, "mergeCell").size();
        if (count == 0)
            root.remove_child(merges);
        else if (merges.attribute("count"))
            merges.attribute("count").set_value(static_cast<unsigned>(count));
    }
    // Shifts attribute attr on each itemName child of every parentName element, or on the parent
    // itself when itemName is empty, as for conditionalFormatting. An item whose range list shifts
    // to empty is removed from its container.
    auto moveSqref = [&](std::string_view parentName, std::string_view itemName, const char* attr) {
        for (auto parent : children(root, parentName)) {
            auto items = itemName.empty() ? std::vector<pugi::xml_node>{parent} : children(parent, itemName);
            for (auto item : items) {
                if (!item.attribute(attr))
                    continue;
                const std::string moved = shiftRangeList(item.attribute(attr).value(), sh);
                if (moved.empty())
                    (itemName.empty() ? root : parent).remove_child(item);
                else
                    item.attribute(attr).set_value(moved.c_str());
            }
        }
    };
    moveSqref("conditionalFormatting", "", "sqref");
    moveSqref("dataValidations", "dataValidation", "sqref");
    if (auto validations = child(root, "dataValidations")) {
        const size_t count = children(validations, "dataValidation").size();
        if (count == 0)
            root.remove_child(validations);
        else if (validations.attribute("count"))
            validations.attribute("count").set_value(static_cast<unsigned>(count));
    }
    moveSqref("hyperlinks", "hyperlink", "ref");
    // An autoFilter whose range would shift to empty keeps its old ref rather than being removed.
    if (auto filter = child(root, "autoFilter")) {
        const std::string moved = shiftRangeList(filter.attribute("ref").value(), sh);
        if (!moved.empty())
            filter.attribute("ref").set_value(moved.c_str());
    }
    if (auto breaks = child(root, "rowBreaks")) {
        for (auto brk : children(breaks, "brk")) {
            // A break after row id.
            const int id = brk.attribute("id").as_int();
            // A break inside the deleted rows moves to just above them: with at 5 and count -3, a
            // break after row 6 becomes a break after row 4, and one after row 10 becomes 7.
            if (n > 0 && id >= sh.at)
                brk.attribute("id").set_value(id + n);
            else if (n < 0 && id > last)
                brk.attribute("id").set_value(id + n);
            else if (n < 0 && id >= sh.at)
                brk.attribute("id").set_value(sh.at - 1);
        }
    }
    // Conditional format formulas are written back each time, even when the text did not change.
    for (auto cf : children(root, "conditionalFormatting"))
        for (auto rule : children(cf, "cfRule"))
            for (auto f : children(rule, "formula")) {
                const std::string moved = shiftFormulaRows(f.child_value(), sh, sheetNameValue, true);
                f.text().set(moved.c_str());
            }

    // Defined names of the workbook (print area, print titles, named ranges).
    if (auto names = child(workbook.document_element(), "definedNames"))
        for (auto dn : children(names, "definedName")) {
            const std::string text = dn.child_value();
            // Defined names are passed with false as the last argument, unlike the sheet's own
            // formulas, and stored only when the text changed.
            const std::string moved = shiftFormulaRows(text, sh, sheetNameValue, false);
            if (moved != text)
                dn.text().set(moved.c_str());
        }
}

// Needs at and count of 1 or more. After the shift, row at - 1 keeps its number and rows at to at
// + count - 1 do not exist, so findRow creates them. Each new row gets the row attributes of the
// row above, plus one empty cell for each styled cell it has, with the same style. When there is
// no row above, or it has no such formatting, the new rows are not created.
void BlankWorkbook::insertRows(int at, int count)
{
    if (at < 1 || count < 1)
        return;
    d->shift(RowShift{at, count});
    // The new rows copy the format of the row above them.
    pugi::xml_node above = d->findRow(at - 1, false);
    if (!above)
        return;
    // A row counts as formatted when it has customFormat or customHeight.
    const bool styled = above.attribute("customFormat").as_bool() || above.attribute("customHeight").as_bool();
    std::vector<std::pair<int, std::string>> cellStyles;
    for (auto c : children(above, "c")) {
        int r = 0, col = 0;
        cellPos(c, &r, &col);
        if (c.attribute("s"))
            cellStyles.emplace_back(col, c.attribute("s").value());
    }
    if (!styled && cellStyles.empty())
        return;
    for (int r = at; r < at + count; ++r) {
        pugi::xml_node row = d->findRow(r, true);
        for (const char* a : {"s", "customFormat", "ht", "customHeight"})
            if (auto src = above.attribute(a))
                row.append_attribute(a) = src.value();
        const std::string cname = d->ns + "c";
        for (const auto& [col, style] : cellStyles) {
            pugi::xml_node c = row.append_child(cname.c_str());
            c.append_attribute("r") = cellName(r, col).c_str();
            c.append_attribute("s") = style.c_str();
        }
    }
}

// Removes rows at to at + count - 1; arguments below 1 do nothing.
void BlankWorkbook::deleteRows(int at, int count)
{
    if (at < 1 || count < 1)
        return;
    d->shift(RowShift{at, -count});
}

// Brings the sheet into saveable form and copies it into its member. Formula cells lose their
// cached v and t, the dimension is recomputed, and the sheet is serialised without indentation,
// together with the drawing when shiftDrawing changed it.
void BlankWorkbook::Impl::prepareForSave()
{
    // Cached results would show stale numbers until the next recalculation.
    int minRow = 0, maxRow = 0, minCol = 0, maxCol = 0;
    for (auto row : children(sheetData(), "row")) {
        for (auto c : children(row, "c")) {
            if (auto f = child(c, "f")) {
                if (auto v = child(c, "v"))
                    c.remove_child(v);
                c.remove_attribute("t");
            }
            int r = 0, col = 0;
            if (!cellPos(c, &r, &col))
                continue;
            // Row and column bounds are tracked separately: cells at A2 and C10 give A2:C10, a
            // single cell at B2 gives just B2, and no positioned cell gives A1.
            if (minRow == 0 || r < minRow)
                minRow = r;
            if (r > maxRow)
                maxRow = r;
            if (minCol == 0 || col < minCol)
                minCol = col;
            if (col > maxCol)
                maxCol = col;
        }
    }
    pugi::xml_node root = sheet.document_element();
    std::string ref = minRow == 0 ? std::string("A1") : cellName(minRow, minCol);
    if (maxRow > minRow || maxCol > minCol)
        ref += ":" + cellName(maxRow, maxCol);
    pugi::xml_node dim = child(root, "dimension");
    if (!dim) {
        // A new dimension goes right after sheetPr when there is one, otherwise first among the
        // root's children.
        dim = child(root, "sheetPr") ? root.insert_child_after((ns + "dimension").c_str(), child(root, "sheetPr"))
                                     : root.prepend_child((ns + "dimension").c_str());
    }
    if (dim.attribute("ref"))
        dim.attribute("ref").set_value(ref.c_str());
    else
        dim.append_attribute("ref") = ref.c_str();

    std::ostringstream out;
    sheet.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    if (Entry* e = find(sheetPart))
        e->data = out.str();
    if (drawingChanged) {
        std::ostringstream pictures;
        drawing.save(pictures, "", pugi::format_raw, pugi::encoding_utf8);
        if (Entry* e = find(drawingPart))
            e->data = pictures.str();
    }
}

// Needs a loaded sheet. It stores the sheet in its member, drops the calculation chain and marks
// the workbook for full recalculation. It then writes every member to path + ".part" and renames
// that over path, so when a step fails the target is left as it was and the temporary file is
// removed.
bool BlankWorkbook::save(const std::string& path, std::string* error)
{
    auto fail = [&](const std::string& msg) {
        if (error)
            *error = msg;
        return false;
    };
    if (d->sheetPart.empty())
        return fail("no workbook is open");
    d->prepareForSave();

    // The calculation chain lists formula cells by address; it would be wrong now.
    std::string calcChain;
    const std::string wbRels = relsPathOf(d->workbookPart);
    if (Entry* rels = d->find(wbRels)) {
        pugi::xml_document doc;
        if (doc.load_buffer(rels->data.data(), rels->data.size(), kParse)) {
            bool changed = false;
            // Every calcChain relationship is removed, and the part named by the last of them is
            // then erased from the members.
            for (auto r : children(doc.document_element(), "Relationship"))
                if (endsWith(r.attribute("Type").value(), "/calcChain")) {
                    calcChain = resolveTarget(folderOf(d->workbookPart), r.attribute("Target").value());
                    doc.document_element().remove_child(r);
                    changed = true;
                }
            if (changed) {
                std::ostringstream out;
                doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
                rels->data = out.str();
            }
        }
    }
    if (!calcChain.empty()) {
        d->entries.erase(std::remove_if(d->entries.begin(), d->entries.end(),
                                        [&](const Entry& e) { return e.name == calcChain; }),
                         d->entries.end());
        if (Entry* ct = d->find("[Content_Types].xml")) {
            pugi::xml_document doc;
            if (doc.load_buffer(ct->data.data(), ct->data.size(), kParse)) {
                // Content type overrides name parts with a leading slash, hence the added "/".
                for (auto o : children(doc.document_element(), "Override"))
                    if ("/" + calcChain == o.attribute("PartName").value())
                        doc.document_element().remove_child(o);
                std::ostringstream out;
                doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
                ct->data = out.str();
            }
        }
    }

    // Ask for a full recalculation when the file is opened.
    pugi::xml_node root = d->workbook.document_element();
    pugi::xml_node calc = child(root, "calcPr");
    if (!calc) {
        const std::string name = prefixOf(root) + "calcPr";
        pugi::xml_node anchor;
        // A new calcPr goes after the first of these elements found, checked in this order, or
        // last in the root when none is there.
        for (const char* prev : {"definedNames", "externalReferences", "functionGroups", "sheets"})
            if ((anchor = child(root, prev)))
                break;
        calc = anchor ? root.insert_child_after(name.c_str(), anchor) : root.append_child(name.c_str());
    }
    if (calc.attribute("fullCalcOnLoad"))
        calc.attribute("fullCalcOnLoad").set_value("1");
    else
        calc.append_attribute("fullCalcOnLoad") = "1";
    {
        std::ostringstream out;
        d->workbook.save(out, "", pugi::format_raw, pugi::encoding_utf8);
        if (Entry* e = d->find(d->workbookPart))
            e->data = out.str();
    }

    // Write beside the target, then replace it.
    const std::string tmp = path + ".part";
    std::remove(tmp.c_str());
    int zerr = 0;
    zip_t* z = zip_open(tmp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zerr);
    if (!z)
        return fail(path + ": cannot be created");
    for (const Entry& e : d->entries) {
        // The sources point into the members' strings without copying, and zip_close reads them,
        // so those strings must stay unchanged until zip_close.
        zip_source_t* src = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
        // ZIP_FL_OVERWRITE makes a repeated name replace the earlier entry instead of failing.
        if (!src || zip_file_add(z, e.name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            if (src)
                zip_source_free(src);
            const std::string msg = path + ": " + zip_strerror(z);
            zip_discard(z);
            std::remove(tmp.c_str());
            return fail(msg);
        }
    }
    // Nothing reaches disk until zip_close. If it fails, the archive still has to be discarded and
    // the partial file removed.
    if (zip_close(z) != 0) {
        const std::string msg = path + ": " + zip_strerror(z);
        zip_discard(z);
        std::remove(tmp.c_str());
        return fail(msg);
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return fail(path + ": cannot be written");
    }
    return true;
}

// Does its work once per Impl. sharedLoaded is set first, so a missing or unreadable part is not
// looked for again, and the list stays empty.
void BlankWorkbook::Impl::loadSharedStrings()
{
    if (sharedLoaded)
        return;
    sharedLoaded = true;
    std::string part;
    if (const Entry* rels = find(relsPathOf(workbookPart))) {
        pugi::xml_document doc;
        if (doc.load_buffer(rels->data.data(), rels->data.size(), kParse))
            for (auto r : children(doc.document_element(), "Relationship"))
                if (endsWith(r.attribute("Type").value(), "/sharedStrings"))
                    part = resolveTarget(folderOf(workbookPart), r.attribute("Target").value());
    }
    const Entry* e = part.empty() ? nullptr : find(part);
    if (!e)
        return;
    pugi::xml_document doc;
    if (!doc.load_buffer(e->data.data(), e->data.size(), kParse))
        return;
    // Each <si> adds exactly one entry, empty if it has no text, so positions stay in line with
    // the indices that cells store; rich text runs are joined.
    for (auto si : children(doc.document_element(), "si")) {
        std::string text;
        for (auto t : descendants(si, "t")) {
            // Phonetic runs (<rPh>) are not part of the shown text.
            if (localName(t.parent()) == "rPh")
                continue;
            text += t.child_value();
        }
        sharedStrings.push_back(text);
    }
}

// Gives the shown text for inline and shared strings, and the raw v text for anything else,
// including numbers and cached formula results. A missing cell, or a shared index out of range,
// gives an empty string.
std::string BlankWorkbook::cellText(int row, int column) const
{
    pugi::xml_node cell = d->findCell(row, column, false);
    if (!cell)
        return {};
    const std::string_view t = cell.attribute("t").value();
    if (t == "inlineStr") {
        std::string text;
        for (auto node : descendants(child(cell, "is"), "t"))
            text += node.child_value();
        return text;
    }
    const std::string v = child(cell, "v").child_value();
    if (t == "s") {
        d->loadSharedStrings();
        const int i = std::atoi(v.c_str());
        return i >= 0 && i < static_cast<int>(d->sharedStrings.size()) ? d->sharedStrings[i] : std::string();
    }
    return v;
}

// Returns the text of the cell's f element, or an empty string for a missing cell or one without
// f.
std::string BlankWorkbook::cellFormula(int row, int column) const
{
    pugi::xml_node cell = d->findCell(row, column, false);
    return cell ? std::string(child(cell, "f").child_value()) : std::string();
}

std::vector<std::string> BlankWorkbook::mergedRanges() const
{
    std::vector<std::string> out;
    for (auto m : children(child(d->sheet.document_element(), "mergeCells"), "mergeCell"))
        out.emplace_back(m.attribute("ref").value());
    return out;
}

// Returns the first definedName with exactly that name, whatever its localSheetId.
std::string BlankWorkbook::definedName(std::string_view name) const
{
    for (auto dn : children(child(d->workbook.document_element(), "definedNames"), "definedName"))
        if (name == dn.attribute("name").value())
            return dn.child_value();
    return {};
}

// Recomputes dimension through prepareForSave, which also removes cached formula values and
// rewrites the sheet's member.
std::string BlankWorkbook::usedRange() const
{
    d->prepareForSave();
    return child(d->sheet.document_element(), "dimension").attribute("ref").value();
}

// Returns the highest r among rows that hold at least one cell element, even an empty one. Rows
// kept only for their format do not count, and a sheet with no cells gives 0.
int BlankWorkbook::lastRow() const
{
    int last = 0;
    for (auto row : children(d->sheetData(), "row"))
        if (!children(row, "c").empty())
            last = std::max(last, rowOf(row));
    return last;
}

}  // namespace zsheet
