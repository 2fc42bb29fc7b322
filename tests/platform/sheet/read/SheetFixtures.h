/*
 * Each writer takes the same Book (sheets of cells in row-then-column order) and returns the bytes
 * of one finished file in a std::string. makeXlsx and makeOds build their XML parts as strings and
 * hand them as name/content pairs to zipFiles. makeXls appends records to a Biff buffer and wraps
 * the result with compoundFile. Cell.format indexes Book::formats. Both the .xlsx and .xls writers
 * give format i style slot i and number format id 163 + i, so a reader can map each cell back to
 * its format string. pricelistBook builds the fixture most tests read, and pricelistExpectations
 * lists the values readers must return for it.
 */
#pragma once
// Small workbook writers for the reader tests and the reading benchmark: one description
// of a workbook written as .xlsx (XML parts zipped with libzip), .ods (likewise) and .xls
// (a minimal BIFF8 writer over a compound file). They write what the readers need to see,
// in the forms real spreadsheet programs use, and nothing else.

#include <zip.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace sheetfx {

// One cell to write, where kind picks the fields a writer uses. Text and Formula use text, while
// the other kinds use value. For .ods, Date and Time also use iso, and .ods writes shown as the
// visible paragraph, falling back to text when shown is empty.
struct Cell {
    enum Kind { Text, Number, Date, Time, Formula } kind = Text;
    int row = 0;  // 0-based
    int col = 0;
    std::string text;   // Text; for Formula the cached text result
    double value = 0;   // Number, Date (serial), Time (fraction of a day)
    // Format 0 is the General slot. For it, .xlsx writes no s attribute and .xls writes XF index
    // 0.
    int format = 0;     // index into Book::formats
    std::string shown;  // the shown text (ODS writes it as the cell's paragraph)
    std::string iso;    // Date/Time for ODS: 2025-01-31 / PT10H30M00S
};

// A merge is written as given to .xlsx and .xls. From each merge, .ods takes only the start cell
// and the column extent.
struct Sheet {
    std::string name;
    // makeOds, the .xlsx omitRefs mode, the .xls run detection and the .xls SST order all depend
    // on this order.
    std::vector<Cell> cells;                // in row, then column order
    std::vector<std::array<int, 4>> merges;  // first row, first col, last row, last col
};

// active must be a valid index into sheets, because makeOds indexes sheets with it directly.
// formats[0] stands for the built-in General format, and only entries from index 1 are written out
// as custom formats.
struct Book {
    std::vector<Sheet> sheets;
    int active = 0;
    std::vector<std::string> formats{"General"};
};

// Each flag changes only how makeXlsx spells the parts, not the workbook they describe, so readers
// meet several spellings of the same content.
struct XlsxStyle {
    bool prefixed = false;        // x:-prefixed element names
    bool absoluteTargets = false;  // relationship targets "/xl/..."
    bool omitRefs = false;         // rows and cells without r=
};

// Escapes the four characters that could end a double-quoted attribute or open markup. An
// apostrophe passes through, since every attribute here is double-quoted. Other bytes are copied
// unchanged, so UTF-8 text stays UTF-8.
inline std::string xmlEscape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

// Converts a 0-based column to bijective base-26 letters, building from the last letter. Col 0
// gives A and col 25 gives Z. Col 26 gives AA: c = 27 picks 'A' from 26 % 26, then c = 1 picks 'A'
// again. Col 27 gives AB.
inline std::string colName(int col)
{
    std::string s;
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
    return s;
}

// Examples: 0.1 + 0.2 comes out as 0.30000000000000004, 1234.5 as 1234.5, and 45688 as 45688, with
// no exponent or padding added.
inline std::string numText(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);  // shortest exact text, no locale
    return std::string(buf, r.ptr);
}

// Files -> zip bytes (the first file stored, the others deflated).
inline std::string zipFiles(const std::vector<std::pair<std::string, std::string>>& files, bool storeFirst)
{
    // The archive is built in an empty in-memory buffer source, and ZIP_TRUNCATE starts an empty
    // archive in it.
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* mem = zip_source_buffer_create(nullptr, 0, 0, &err);
    zip_t* z = zip_open_from_source(mem, ZIP_TRUNCATE, &err);
    if (!z)
        throw std::runtime_error("zip_open_from_source");
    // zip_close would otherwise free the buffer source along with the archive. The extra reference
    // keeps the finished bytes readable after the close; they are freed at the end.
    zip_source_keep(mem);
    for (std::size_t i = 0; i < files.size(); ++i) {
        // freep 0 means libzip neither copies nor frees these bytes. The caller's strings must
        // therefore stay alive until zip_close, which is where they are read and compressed.
        zip_source_t* s = zip_source_buffer(z, files[i].second.data(), files[i].second.size(), 0);
        const zip_int64_t idx = zip_file_add(z, files[i].first.c_str(), s, ZIP_FL_ENC_UTF_8);
        if (idx < 0)
            throw std::runtime_error("zip_file_add");
        // makeOds sets storeFirst so its mimetype entry, added first, is stored raw at the start
        // of the archive, where ODF readers look for it.
        if (i == 0 && storeFirst)
            zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
    }
    if (zip_close(z) < 0)
        throw std::runtime_error("zip_close");
    // Reopens the finished buffer, measures it by seeking to the end, rewinds, and reads the whole
    // archive into a string of that size.
    zip_source_open(mem);
    zip_source_seek(mem, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(mem);
    zip_source_seek(mem, 0, SEEK_SET);
    std::string out(static_cast<std::size_t>(size), '\0');
    zip_source_read(mem, out.data(), static_cast<zip_uint64_t>(size));
    zip_source_close(mem);
    zip_source_free(mem);
    return out;
}

// ---------------------------------------------------------------------------------------
// .xlsx

inline std::string makeXlsx(const Book& b, XlsxStyle st = {})
{
    // p is prepended to every SpreadsheetML element. With prefixed, the main namespace is bound to
    // x: instead of being the default namespace, so element names change but their meaning does
    // not.
    const std::string p = st.prefixed ? "x:" : "";
    const std::string ns = st.prefixed ? "xmlns:x" : "xmlns";
    const std::string main = "\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const std::string relNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::vector<std::pair<std::string, std::string>> files;

    // Only Default entries by extension are listed. Every part here ends in .xml or .rels, so each
    // part gets its content type from them.
    std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
        "ContentType=\"application/xml\"/></Types>";
    files.emplace_back("[Content_Types].xml", types);
    files.emplace_back("_rels/.rels",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
                       "Type=\"" + relNs + "/officeDocument\" Target=\"" +
                           std::string(st.absoluteTargets ? "/xl/workbook.xml" : "xl/workbook.xml") + "\"/></Relationships>");

    // Shared strings: every text once; a phonetic run is added to the first one.
    std::vector<std::string> strings;
    // Returns the shared-string index of s, appending s on first use. The linear search keeps
    // first-seen order, so the first Text cell in book order becomes index 0, the string given
    // rich runs below. For the price list this is "Справка" on the first sheet.
    auto stringIndex = [&](const std::string& s) {
        for (std::size_t i = 0; i < strings.size(); ++i)
            if (strings[i] == s)
                return i;
        strings.push_back(s);
        return strings.size() - 1;
    };
    // activeTab carries b.active, so the same index marks the active sheet as in the other two
    // formats.
    std::string wb = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + p + "workbook " + ns + "=" + main +
                     " xmlns:r=\"" + relNs + "\"><" + p + "workbookPr/><" + p + "bookViews><" + p +
                     "workbookView activeTab=\"" + std::to_string(b.active) + "\"/></" + p + "bookViews><" + p + "sheets>";
    std::string rels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    const std::string dir = st.absoluteTargets ? "/xl/" : "";
    // Sheet i gets sheetId i + 1, part sheet{i+1}.xml and relationship rId{i+10}. Starting at 10
    // keeps the sheet ids apart from rId1 and rId2, which are used for styles and shared strings
    // below.
    for (std::size_t i = 0; i < b.sheets.size(); ++i) {
        wb += "<" + p + "sheet name=\"" + xmlEscape(b.sheets[i].name) + "\" sheetId=\"" + std::to_string(i + 1) +
              "\" r:id=\"rId" + std::to_string(i + 10) + "\"/>";
        rels += "<Relationship Id=\"rId" + std::to_string(i + 10) + "\" Type=\"" + relNs + "/worksheet\" Target=\"" + dir +
                "worksheets/sheet" + std::to_string(i + 1) + ".xml\"/>";
    }
    wb += "</" + p + "sheets></" + p + "workbook>";
    rels += "<Relationship Id=\"rId1\" Type=\"" + relNs + "/styles\" Target=\"" + dir + "styles.xml\"/>";
    rels += "<Relationship Id=\"rId2\" Type=\"" + relNs + "/sharedStrings\" Target=\"" + dir + "sharedStrings.xml\"/>";
    rels += "</Relationships>";
    files.emplace_back("xl/workbook.xml", wb);
    files.emplace_back("xl/_rels/workbook.xml.rels", rels);

    // Styles: custom formats get ids from 164; cellXfs index = format index. Decoys in
    // cellStyleXfs and dxfs must not be taken for a cell style or format.
    std::string styles = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + p + "styleSheet " + ns + "=" + main + "><" + p +
                         "numFmts count=\"" + std::to_string(b.formats.size()) + "\">";
    // Format i (from 1) gets numFmtId 163 + i, so dd.mm.yyyy at index 1 becomes 164. Ids below 164
    // belong to built-in formats and are not declared.
    for (std::size_t i = 1; i < b.formats.size(); ++i)
        styles += "<" + p + "numFmt numFmtId=\"" + std::to_string(163 + i) + "\" formatCode=\"" + xmlEscape(b.formats[i]) +
                  "\"/>";
    styles += "</" + p + "numFmts><" + p + "cellStyleXfs count=\"1\"><" + p + "xf numFmtId=\"14\"/></" + p +
              "cellStyleXfs><" + p + "cellXfs count=\"" + std::to_string(b.formats.size()) + "\">";
    // Slot i refers to format i, with General kept as built-in id 0. This is why a cell's s
    // attribute can be its format index unchanged.
    for (std::size_t i = 0; i < b.formats.size(); ++i)
        styles += "<" + p + "xf numFmtId=\"" + std::to_string(i == 0 ? 0 : 163 + i) + "\" xfId=\"0\"/>";
    // A conditional format's number format reuses the id of the first custom format: it
    // must not replace the cells' format.
    styles += "</" + p + "cellXfs><" + p + "dxfs count=\"1\"><" + p + "dxf><" + p +
              "numFmt numFmtId=\"164\" formatCode=\"0.00\"/></" + p + "dxf></" + p + "dxfs></" + p + "styleSheet>";
    files.emplace_back("xl/styles.xml", styles);

    for (std::size_t si = 0; si < b.sheets.size(); ++si) {
        const Sheet& sh = b.sheets[si];
        std::string x;
        // The reserve is a rough per-cell estimate to limit reallocation on large sheets. It does
        // not affect the output.
        x.reserve(sh.cells.size() * 40 + 512);
        x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + p + "worksheet " + ns + "=" + main + "><" + p + "sheetData>";
        // curRow and curCol hold the last written row and column. A row element is opened only
        // when the row changes, and the omitRefs mode uses them to size the gaps.
        int curRow = -1;
        int curCol = -1;
        for (const Cell& c : sh.cells) {
            // On a new row, the previous row is closed first. With omitRefs, going from row 1 to
            // row 4 writes two empty rows, for rows 2 and 3, before opening row 4.
            if (c.row != curRow) {
                if (curRow >= 0)
                    x += "</" + p + "row>";
                // Without r= the place is given by order: empty rows and cells fill the gaps.
                for (int r = curRow + 1; st.omitRefs && r < c.row; ++r)
                    x += "<" + p + "row/>";
                curRow = c.row;
                curCol = -1;
                x += "<" + p + "row" + (st.omitRefs ? std::string() : " r=\"" + std::to_string(c.row + 1) + "\"") + ">";
            }
            // Inside a row, omitRefs pads the same way: a cell at column 3 after one at column 0
            // gets two empty c elements before it.
            for (int k = curCol + 1; st.omitRefs && k < c.col; ++k)
                x += "<" + p + "c/>";
            curCol = c.col;
            x += "<" + p + "c";
            if (!st.omitRefs)
                x += " r=\"" + colName(c.col) + std::to_string(c.row + 1) + "\"";
            // When s is absent, readers take xf 0, the General slot, so format 0 needs no
            // attribute.
            if (c.format)
                x += " s=\"" + std::to_string(c.format) + "\"";
            // Text goes through the shared-strings table as t="s", with the table index as the
            // value.
            if (c.kind == Cell::Text) {
                x += " t=\"s\"><" + p + "v>" + std::to_string(stringIndex(c.text)) + "</" + p + "v></" + p + "c>";
            } else if (c.kind == Cell::Formula) {
                // The formula is always "x"&"y", whose result equals the fixture's cached text xy.
                // The cell type is t="str" and v holds the cached text readers are expected to
                // return.
                x += " t=\"str\"><" + p + "f>\"x\"&amp;\"y\"</" + p + "f><" + p + "v>" + xmlEscape(c.text) + "</" + p +
                     "v></" + p + "c>";
            } else {
                // Number, Date and Time cells all store a bare double. Only the style's number
                // format tells a reader that a serial is a date or a time.
                x += "><" + p + "v>" + numText(c.value) + "</" + p + "v></" + p + "c>";
            }
        }
        if (curRow >= 0)
            x += "</" + p + "row>";
        x += "</" + p + "sheetData>";
        // Each merge becomes an A1 range, so the title merge {0, 0, 0, 13} is written as A1:N1.
        if (!sh.merges.empty()) {
            x += "<" + p + "mergeCells>";
            for (const auto& m : sh.merges)
                x += "<" + p + "mergeCell ref=\"" + colName(m[1]) + std::to_string(m[0] + 1) + ":" + colName(m[3]) +
                     std::to_string(m[2] + 1) + "\"/>";
            x += "</" + p + "mergeCells>";
        }
        x += "</" + p + "worksheet>";
        files.emplace_back("xl/worksheets/sheet" + std::to_string(si + 1) + ".xml", std::move(x));
    }
    std::string sst = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + p + "sst " + ns + "=" + main + ">";
    for (std::size_t i = 0; i < strings.size(); ++i) {
        if (i == 0 && !strings[i].empty()) {
            // A rich string in two runs with a phonetic run that must not be read.
            const std::string& s = strings[i];
            // The split lands near the middle, then moves forward past UTF-8 continuation bytes
            // (10xxxxxx) so a multibyte character is never cut. For "Справка" (14 bytes, two per
            // letter), half is 7, which is a continuation byte, so the cut moves to 8, giving
            // "Спра" and "вка".
            const std::size_t half = s.size() / 2;
            std::size_t cut = half;
            while (cut < s.size() && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
                ++cut;
            sst += "<" + p + "si><" + p + "r><" + p + "t xml:space=\"preserve\">" + xmlEscape(s.substr(0, cut)) + "</" + p +
                   "t></" + p + "r><" + p + "r><" + p + "rPr><" + p + "b/></" + p + "rPr><" + p +
                   "t xml:space=\"preserve\">" + xmlEscape(s.substr(cut)) + "</" + p + "t></" + p + "r><" + p +
                   "rPh sb=\"0\" eb=\"1\"><" + p + "t>ЯЯЯ</" + p + "t></" + p + "rPh></" + p + "si>";
        } else {
            sst += "<" + p + "si><" + p + "t xml:space=\"preserve\">" + xmlEscape(strings[i]) + "</" + p + "t></" + p +
                   "si>";
        }
    }
    sst += "</" + p + "sst>";
    files.emplace_back("xl/sharedStrings.xml", sst);
    // Every .xlsx part is deflated; there is no mimetype entry that has to stay raw.
    return zipFiles(files, false);
}

// ---------------------------------------------------------------------------------------
// .ods

inline std::string odsParagraph(const std::string& s)
{
    // Runs of blanks, leading and trailing blanks as <text:s/>, as LibreOffice writes them.
    std::string out;
    // A blank run inside the text keeps its first blank literal and turns the rest into text:s. At
    // either edge, the whole run becomes text:s. Examples: "a  b" gives a, a space, <text:s/>,
    // then b; the phone number's two leading blanks give <text:s text:c="2"/>, and its single
    // trailing blank gives <text:s/>.
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] == ' ') {
            std::size_t j = i;
            while (j < s.size() && s[j] == ' ')
                ++j;
            const std::size_t n = j - i;
            const bool edge = i == 0 || j == s.size();
            std::size_t extra = edge ? n : n - 1;
            if (!edge)
                out.push_back(' ');
            if (extra == 1)
                out += "<text:s/>";
            else if (extra > 1)
                out += "<text:s text:c=\"" + std::to_string(extra) + "\"/>";
            i = j;
        } else if (s[i] == '\n') {
            // A newline inside the text becomes an explicit line break element, as in the two-line
            // description cells.
            out += "<text:line-break/>";
            ++i;
        } else {
            // Everything up to the next blank or newline is escaped as one piece.
            std::size_t j = i;
            while (j < s.size() && s[j] != ' ' && s[j] != '\n')
                ++j;
            out += xmlEscape(s.substr(i, j - i));
            i = j;
        }
    }
    return out;
}

inline std::string makeOds(const Book& b)
{
    std::vector<std::pair<std::string, std::string>> files;
    // mimetype must be the first entry, which is why zipFiles is called with storeFirst true
    // below.
    files.emplace_back("mimetype", "application/vnd.oasis.opendocument.spreadsheet");
    files.emplace_back("META-INF/manifest.xml",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest "
                       "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\"><manifest:file-entry "
                       "manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
                       "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
                       "</manifest:manifest>");
    // The active sheet is named by its name, not its index, in the ActiveTable view setting.
    files.emplace_back(
        "settings.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-settings "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\"><office:settings><config:config-item-set "
        "config:name=\"ooo:view-settings\"><config:config-item-map-indexed config:name=\"Views\"><config:config-item-map-entry>"
        "<config:config-item config:name=\"ViewId\" config:type=\"string\">view1</config:config-item>"
        "<config:config-item config:name=\"ActiveTable\" config:type=\"string\">" +
            xmlEscape(b.sheets[static_cast<std::size_t>(b.active)].name) +
            "</config:config-item></config:config-item-map-entry></config:config-item-map-indexed></config:config-item-set>"
            "</office:settings></office:document-settings>");
    std::string c =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>";
    for (const Sheet& sh : b.sheets) {
        // A table declares one column element repeated 1024 times. Rows and cells are then written
        // with repeat counts, so the used area stays compact while filler extends each table to
        // full size.
        c += "<table:table table:name=\"" + xmlEscape(sh.name) + "\"><table:table-column table:number-columns-repeated=\"1024\"/>";
        // k walks the sheet's cells. row is the first row index not yet written.
        std::size_t k = 0;
        int row = 0;
        while (k < sh.cells.size()) {
            const int r = sh.cells[k].row;
            // Rows without cells before r collapse into one repeated empty row. For example, row =
            // 5 and r = 8 write one row repeated 3 times.
            if (r > row)
                c += "<table:table-row table:number-rows-repeated=\"" + std::to_string(r - row) +
                     "\"><table:table-cell table:number-columns-repeated=\"1024\"/></table:table-row>";
            c += "<table:table-row>";
            int col = 0;
            for (; k < sh.cells.size() && sh.cells[k].row == r; ++k) {
                const Cell& x = sh.cells[k];
                // Empty columns before this cell become one repeated empty cell. For example, col
                // = 9 and x.col = 11 give a repeat of 2.
                if (x.col > col)
                    c += "<table:table-cell table:number-columns-repeated=\"" + std::to_string(x.col - col) + "\"/>";
                int span = 1;
                // Only a merge starting at this exact cell widens it, and only by its column
                // extent. Rows-spanned is always written as 1.
                for (const auto& m : sh.merges)
                    if (m[0] == x.row && m[1] == x.col)
                        span = m[3] - m[1] + 1;
                c += "<table:table-cell";
                if (span > 1)
                    c += " table:number-columns-spanned=\"" + std::to_string(span) + "\" table:number-rows-spanned=\"1\"";
                const std::string shown = x.shown.empty() ? x.text : x.shown;
                switch (x.kind) {
                case Cell::Text:
                // A formula cell is written as a plain string cell holding its cached text. No
                // formula attribute is written.
                case Cell::Formula: c += " office:value-type=\"string\""; break;
                case Cell::Number: c += " office:value-type=\"float\" office:value=\"" + numText(x.value) + "\""; break;
                // Dates and times carry their ISO text from iso, not the serial in value.
                case Cell::Date: c += " office:value-type=\"date\" office:date-value=\"" + x.iso + "\""; break;
                case Cell::Time: c += " office:value-type=\"time\" office:time-value=\"" + x.iso + "\""; break;
                }
                c += "><text:p>" + odsParagraph(shown) + "</text:p></table:table-cell>";
                // Covered cells stand in for the columns a merge takes. For the title merge the
                // span is 14, so 13 covered cells follow and col jumps to 14.
                if (span > 1)
                    c += "<table:covered-table-cell table:number-columns-repeated=\"" + std::to_string(span - 1) + "\"/>";
                col = x.col + span;
            }
            // Pads the row out to 16384 columns, counting from col, the first unwritten column.
            c += "<table:table-cell table:number-columns-repeated=\"" + std::to_string(16384 - col) +
                 "\"/></table:table-row>";
            row = r + 1;
        }
        // Pads the table to 1048576 rows after the last written one. For the price sheet the last
        // cell row is 119, so row is 120 and 1048456 filler rows follow.
        c += "<table:table-row table:number-rows-repeated=\"" + std::to_string(1048576 - row) +
             "\"><table:table-cell table:number-columns-repeated=\"16384\"/></table:table-row></table:table>";
    }
    c += "</office:spreadsheet></office:body></office:document-content>";
    files.emplace_back("content.xml", std::move(c));
    return zipFiles(files, true);
}

// ---------------------------------------------------------------------------------------
// .xls: BIFF8 records in a compound file

class Biff {
public:
    // Holds the whole Workbook stream, with records appended in order. makeXls also patches bytes
    // here directly once sheet offsets are known.
    std::string bytes;
    // Writes a 2-byte id, a 2-byte body length and then the body. The length is cast to 16 bits,
    // so a body must stay under 65536 bytes; the SST code splits its records at 8224.
    void rec(std::uint16_t id, const std::string& body)
    {
        u16(id);
        u16(static_cast<std::uint16_t>(body.size()));
        bytes += body;
    }
    void u16(std::uint16_t v) { put(bytes, v); }
    // All integers are written little-endian, low byte first, as BIFF and compound files store
    // them.
    static void put(std::string& s, std::uint16_t v)
    {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>(v >> 8));
    }
    // The low 16 bits are written first, keeping the whole 32-bit value little-endian.
    static void put32(std::string& s, std::uint32_t v)
    {
        put(s, static_cast<std::uint16_t>(v & 0xFFFF));
        put(s, static_cast<std::uint16_t>(v >> 16));
    }
    // Copies the double's in-memory bytes as they are, with no conversion.
    static void putDouble(std::string& s, double d)
    {
        char b[8];
        std::memcpy(b, &d, 8);
        s.append(b, 8);
    }
};

// Decodes UTF-8 by the lead byte's high bits into sequences of 1 to 4 bytes. Code points from
// 0x10000 up are written as a surrogate pair: U+1F600 minus 0x10000 is 0xF600, which gives 0xD83D
// and 0xDE00. ₴ takes three UTF-8 bytes but stays one unit.
inline std::u16string utf16(const std::string& s)
{
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int len;
        if (c < 0x80) { cp = c; len = 1; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
        else { cp = c & 0x07; len = 4; }
        // Each continuation byte adds six bits. The bound on i stops a sequence cut short at the
        // end of the string from reading past it.
        for (int k = 1; k < len && i + static_cast<std::size_t>(k) < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
        i += static_cast<std::size_t>(len);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// XLUnicodeString, always 16-bit characters.
inline std::string biffString(const std::string& s, bool shortLen)
{
    // The count is in UTF-16 units, not bytes. It is 8 bits when shortLen is set (the form sheet
    // names use here) and 16 bits otherwise.
    const std::u16string u = utf16(s);
    std::string out;
    if (shortLen)
        out.push_back(static_cast<char>(u.size()));
    else
        Biff::put(out, static_cast<std::uint16_t>(u.size()));
    // Flag byte 1 means the characters follow as 16-bit units, so the compressed 8-bit form is
    // never used.
    out.push_back(1);
    for (char16_t ch : u)
        Biff::put(out, static_cast<std::uint16_t>(ch));
    return out;
}

// A compound file with one stream ("Workbook" unless named). Small streams go to the mini stream when
// allowMini; sectorShift 9 (512-byte sectors) or 12 (4096).
inline std::string compoundFile(std::string stream, int sectorShift = 9, bool allowMini = false,
                                const std::string& streamName = "Workbook")
{
    const std::size_t S = std::size_t{1} << sectorShift;
    // These are the FAT markers for end of chain, unused sector and sector holding the FAT itself.
    const std::uint32_t END = 0xFFFFFFFE, FREE = 0xFFFFFFFF, FATSECT = 0xFFFFFFFD;
    const bool mini = allowMini && stream.size() < 4096;
    // A stream kept out of the mini stream is padded to 4096 bytes, the cutoff written in the
    // header, because readers take any shorter stream from the mini stream.
    if (!mini && stream.size() < 4096)
        stream.resize(4096, '\0');
    std::string container;  // the regular sectors holding the stream or the mini stream
    std::vector<std::uint32_t> miniFat;
    // The mini stream is the stream padded to 64-byte mini sectors and chained in order. For
    // example, 1000 bytes become 1024, which is 16 mini sectors chained 0, 1, ... 15, END.
    if (mini) {
        container = stream;
        container.resize((stream.size() + 63) / 64 * 64, '\0');
        const std::size_t n = container.size() / 64;
        for (std::size_t i = 0; i < n; ++i)
            miniFat.push_back(i + 1 < n ? static_cast<std::uint32_t>(i + 1) : END);
    } else {
        container = stream;
    }
    const std::size_t dataSectors = (container.size() + S - 1) / S;
    const std::size_t miniFatSectors = mini ? (miniFat.size() * 4 + S - 1) / S : 0;
    const std::size_t dirSectors = 1;
    std::size_t fatSectors = 1;
    // The FAT grows until it has an entry for every sector, including its own. With 512-byte
    // sectors a FAT sector holds 128 entries, so a 4096-byte stream needs 8 + 0 + 1 + 1 = 10
    // entries and one FAT sector.
    while ((dataSectors + miniFatSectors + dirSectors + fatSectors) > fatSectors * (S / 4))
        ++fatSectors;
    // The header holds only 109 FAT sector numbers, and this writer adds no further DIFAT sectors.
    if (fatSectors > 109)
        throw std::runtime_error("compound file too large for this writer");
    // Sectors are numbered from just after the header: data first, then the mini FAT, the
    // directory and the FAT. For a 1000-byte mini stream this gives data at 0–1, mini FAT at 2,
    // directory at 3, FAT at 4, for a total of 5.
    const std::uint32_t firstMiniFat = static_cast<std::uint32_t>(dataSectors);
    const std::uint32_t firstDir = static_cast<std::uint32_t>(dataSectors + miniFatSectors);
    const std::uint32_t firstFat = firstDir + static_cast<std::uint32_t>(dirSectors);
    const std::size_t total = firstFat + fatSectors;
    std::vector<std::uint32_t> fat(fatSectors * (S / 4), FREE);
    // Links count sectors starting at from, each to the next, ending with END. A count of 0 writes
    // nothing.
    auto chainUp = [&](std::size_t from, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            fat[from + i] = i + 1 < count ? static_cast<std::uint32_t>(from + i + 1) : END;
    };
    chainUp(0, dataSectors);
    chainUp(firstMiniFat, miniFatSectors);
    chainUp(firstDir, dirSectors);
    for (std::size_t i = 0; i < fatSectors; ++i)
        fat[firstFat + i] = FATSECT;

    // The header fills a whole sector, so with 4096-byte sectors everything after the header
    // fields is zero.
    std::string h(S, '\0');
    const unsigned char magic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(h.data(), magic, 8);
    auto at16 = [&](std::size_t off, std::uint16_t v) { h[off] = static_cast<char>(v & 0xFF); h[off + 1] = static_cast<char>(v >> 8); };
    auto at32 = [&](std::size_t off, std::uint32_t v) { at16(off, v & 0xFFFF); at16(off + 2, static_cast<std::uint16_t>(v >> 16)); };
    // These fields are the minor version, then major version 3 for 512-byte or 4 for 4096-byte
    // sectors, the byte order mark, the sector shift, and mini sector shift 6 (64-byte mini
    // sectors).
    at16(0x18, 0x3E);
    at16(0x1A, sectorShift == 12 ? 4 : 3);
    at16(0x1C, 0xFFFE);
    at16(0x1E, static_cast<std::uint16_t>(sectorShift));
    at16(0x20, 6);
    // The directory sector count is filled only for version 4 and stays 0 for version 3. The FAT
    // count, the first directory sector and the 4096 mini-stream cutoff follow.
    at32(0x28, sectorShift == 12 ? static_cast<std::uint32_t>(dirSectors) : 0);
    at32(0x2C, static_cast<std::uint32_t>(fatSectors));
    at32(0x30, firstDir);
    at32(0x38, 4096);
    // These give the mini FAT start and count when mini is used, otherwise END and 0. The END and
    // 0 after them mean there are no DIFAT sectors.
    at32(0x3C, mini ? firstMiniFat : END);
    at32(0x40, static_cast<std::uint32_t>(miniFatSectors));
    at32(0x44, END);
    at32(0x48, 0);
    // All 109 header DIFAT slots are filled: FAT sectors first, then FREE.
    for (std::size_t i = 0; i < 109; ++i)
        at32(0x4C + i * 4, i < fatSectors ? firstFat + static_cast<std::uint32_t>(i) : FREE);

    std::string out = h;
    out += container;
    // Pads the stream or mini stream to whole sectors, so the mini FAT begins exactly at sector
    // dataSectors.
    out.resize(S * (1 + dataSectors), '\0');
    std::string mf;
    for (std::uint32_t v : miniFat)
        Biff::put32(mf, v);
    // Unused entries in the last mini FAT sector become FREE, all 0xFF bytes.
    mf.resize(miniFatSectors * S, '\xFF');
    out += mf;
    // Directory: root entry and the stream.
    auto entry = [&](const std::string& name, std::uint8_t type, std::uint32_t child, std::uint32_t start, std::uint32_t size) {
        std::string e(128, '\0');
        for (std::size_t i = 0; i < name.size(); ++i)
            e[i * 2] = name[i];
        e[0x40] = static_cast<char>((name.size() + 1) * 2);
        e[0x42] = static_cast<char>(type);
        e[0x43] = 1;
        std::string tail;
        Biff::put32(tail, FREE);
        Biff::put32(tail, FREE);
        Biff::put32(tail, child);
        e.replace(0x44, 12, tail);
        std::string ss;
        Biff::put32(ss, start);
        Biff::put32(ss, size);
        Biff::put32(ss, 0);
        e.replace(0x74, 12, ss);
        return e;
    };
    // The root's child is entry 1, the stream. When mini is set, the root also owns the mini
    // stream, and the stream entry's start 0 then means mini sector 0; otherwise it means regular
    // sector 0.
    std::string dirBytes = entry("Root Entry", 5, 1, mini ? 0 : END, mini ? static_cast<std::uint32_t>(container.size()) : 0);
    dirBytes += entry(streamName, 2, FREE, 0, static_cast<std::uint32_t>(stream.size()));
    dirBytes.resize(S, '\0');
    // unused entries: empty names, no siblings
    for (std::size_t off = 256; off + 128 <= S; off += 128)
        for (std::size_t k = 0x44; k < 0x50; ++k)
            dirBytes[off + k] = '\xFF';
    out += dirBytes;
    std::string fatBytes;
    for (std::uint32_t v : fat)
        Biff::put32(fatBytes, v);
    out += fatBytes;
    // This is a self-check that the header, data, mini FAT, directory and FAT filled exactly 1 +
    // total sectors.
    if (out.size() != S * (1 + total))
        throw std::runtime_error("compound file size");
    return out;
}

inline std::string makeXls(const Book& b, int sectorShift = 9, bool allowMini = false)
{
    // Builds the BOF body shared by the globals substream and each sheet. dt is 0x0005 where the
    // globals open and 0x0010 where a sheet opens.
    auto bof = [](std::uint16_t dt) {
        std::string s;
        Biff::put(s, 0x0600);
        Biff::put(s, dt);
        Biff::put(s, 0x0DBB);
        Biff::put(s, 0x07CC);
        Biff::put32(s, 0);
        Biff::put32(s, 0x06);
        return s;
    };
    Biff g;
    g.rec(0x0809, bof(0x0005));
    { std::string s; Biff::put(s, 1200); g.rec(0x0042, s); }
    {
        std::string s;
        for (int i = 0; i < 4; ++i) Biff::put(s, 0);
        Biff::put(s, 0x38);
        // The active sheet index goes into this window record. That same sheet gets the distinct
        // flags value in its own window record further down.
        Biff::put(s, static_cast<std::uint16_t>(b.active));
        Biff::put(s, 0);
        Biff::put(s, 1);
        Biff::put(s, 600);
        g.rec(0x003D, s);
    }
    { std::string s; Biff::put(s, 0); g.rec(0x0022, s); }
    // Custom formats get the same ids as in .xlsx, 163 + i. The format string is written as an
    // XLUnicodeString with a 16-bit count.
    for (std::size_t i = 1; i < b.formats.size(); ++i) {
        std::string s;
        Biff::put(s, static_cast<std::uint16_t>(163 + i));
        s += biffString(b.formats[i], false);
        g.rec(0x041E, s);
    }
    // One 20-byte XF is written per format, zero apart from the format id. XF index i therefore
    // carries format i, and each cell can write Cell.format as its XF index.
    for (std::size_t i = 0; i < b.formats.size(); ++i) {
        std::string s;
        Biff::put(s, 0);
        Biff::put(s, static_cast<std::uint16_t>(i == 0 ? 0 : 163 + i));
        s.resize(20, '\0');
        g.rec(0x00E0, s);
    }
    // SST with CONTINUE records; strings split across records get a new flags byte.
    std::vector<std::string> strings;
    // Each Text cell gets its own SST entry, with no sharing. sstIndex[si] lists them in the order
    // that sheet's Text cells appear, and the cell loop takes them with textNo in that same order.
    std::vector<std::vector<std::uint32_t>> sstIndex(b.sheets.size());
    {
        std::uint32_t total = 0;
        for (std::size_t si = 0; si < b.sheets.size(); ++si)
            for (const Cell& c : b.sheets[si].cells)
                if (c.kind == Cell::Text) {
                    sstIndex[si].push_back(static_cast<std::uint32_t>(strings.size()));
                    strings.push_back(c.text);
                    ++total;
                }
        // 8224 is the largest record body BIFF8 allows. The first record flushed uses the SST id,
        // and every later one uses the CONTINUE id.
        const std::size_t kMax = 8224;
        std::string cur;
        // The total and unique counts are equal because nothing is shared.
        Biff::put32(cur, total);
        Biff::put32(cur, total);
        std::uint16_t id = 0x00FC;
        auto flush = [&] {
            g.rec(id, cur);
            cur.clear();
            id = 0x003C;
        };
        for (const std::string& s : strings) {
            const std::u16string u = utf16(s);
            // A string's 3-byte header and its first character are never split. If they would not
            // fit, the record is flushed first.
            if (cur.size() + 3 + 2 > kMax)
                flush();
            Biff::put(cur, static_cast<std::uint16_t>(u.size()));
            cur.push_back(1);
            for (char16_t ch : u) {
                // With 8222 bytes in the record, the next 2-byte character still fits. At 8223, a
                // new record is started, beginning with a fresh flags byte.
                if (cur.size() + 2 > kMax) {
                    flush();
                    cur.push_back(1);
                }
                Biff::put(cur, static_cast<std::uint16_t>(ch));
            }
        }
        // The last flush writes whatever is pending, even a bare SST holding just its two counts
        // when there is no text.
        flush();
    }
    std::vector<std::size_t> boundAt;
    for (const Sheet& sh : b.sheets) {
        // The +4 skips the record header to the first body field, the sheet's stream offset. It is
        // 0 for now and patched once the sheet's BOF position is known.
        boundAt.push_back(g.bytes.size() + 4);
        std::string s;
        Biff::put32(s, 0);
        // The two bytes are the hidden state and sheet type, both zero. The name uses an 8-bit
        // count.
        s.push_back(0);
        s.push_back(0);
        s += biffString(sh.name, true);
        g.rec(0x0085, s);
    }
    g.rec(0x000A, {});

    for (std::size_t si = 0; si < b.sheets.size(); ++si) {
        const Sheet& sh = b.sheets[si];
        const std::uint32_t pos = static_cast<std::uint32_t>(g.bytes.size());
        // Writes the sheet's BOF offset little-endian over the placeholder. This works only
        // because every record before it has already been written.
        for (int k = 0; k < 4; ++k)
            g.bytes[boundAt[si] + static_cast<std::size_t>(k)] = static_cast<char>((pos >> (8 * k)) & 0xFF);
        g.rec(0x0809, bof(0x0010));
        {
            // The dimension values are one past the last used row and column. For the price sheet
            // these are 120 and 14.
            int rows = 0, cols = 0;
            for (const Cell& c : sh.cells) {
                rows = std::max(rows, c.row + 1);
                cols = std::max(cols, c.col + 1);
            }
            std::string s;
            Biff::put32(s, 0);
            Biff::put32(s, static_cast<std::uint32_t>(rows));
            Biff::put(s, 0);
            Biff::put(s, static_cast<std::uint16_t>(cols));
            Biff::put(s, 0);
            g.rec(0x0200, s);
        }
        std::size_t textNo = 0;
        for (std::size_t k = 0; k < sh.cells.size(); ++k) {
            const Cell& c = sh.cells[k];
            std::string s;
            // Every cell record here begins with row, column and XF index.
            Biff::put(s, static_cast<std::uint16_t>(c.row));
            Biff::put(s, static_cast<std::uint16_t>(c.col));
            Biff::put(s, static_cast<std::uint16_t>(c.format));
            // Whole numbers below 2^29 in magnitude fit the 30-bit signed integer form of an RK
            // value. 1001 and the serial 45688 qualify. The barcode 4820000000017 and 0.07 do not,
            // so they go out as 8-byte doubles.
            auto rkable = [](const Cell& x) {
                return x.kind != Cell::Text && x.kind != Cell::Formula && x.value == std::floor(x.value) &&
                       std::fabs(x.value) < (1 << 29);
            };
            if (c.kind == Cell::Text) {
                Biff::put32(s, sstIndex[si][textNo++]);
                g.rec(0x00FD, s);
            } else if (c.kind == Cell::Formula) {
                // A result field with 0xFFFF in its last two bytes and a zero first byte marks a
                // string result. The record that follows carries that string.
                s += std::string("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8);
                Biff::put(s, 0);
                Biff::put32(s, 0);
                Biff::put(s, 0);  // no parsed expression: the cached result is all we need
                g.rec(0x0006, s);
                // The cached text follows the formula as its own string record, with a 16-bit
                // count.
                g.rec(0x0207, biffString(c.text, false));
            } else if (rkable(c)) {
                // Runs of whole numbers in one row as MULRK, single ones as RK.
                std::size_t e = k + 1;
                // A run goes on while the next cell is in the same row, in the very next column
                // and also qualifies.
                while (e < sh.cells.size() && sh.cells[e].row == c.row && sh.cells[e].col == sh.cells[e - 1].col + 1 &&
                       rkable(sh.cells[e]))
                    ++e;
                // An integer RK is the value shifted left two bits with flag 2 set, so 1001
                // becomes 4006.
                auto rk = [](double v) { return (static_cast<std::uint32_t>(static_cast<std::int32_t>(v)) << 2) | 2u; };
                // In each price row, columns 5 to 7 (date, quantity, VAT) form one run of three.
                // Column 0 stands alone because column 1 holds text.
                if (e - k == 1) {
                    Biff::put32(s, rk(c.value));
                    g.rec(0x027E, s);
                } else {
                    std::string m;
                    Biff::put(m, static_cast<std::uint16_t>(c.row));
                    Biff::put(m, static_cast<std::uint16_t>(c.col));
                    for (std::size_t q = k; q < e; ++q) {
                        Biff::put(m, static_cast<std::uint16_t>(sh.cells[q].format));
                        Biff::put32(m, rk(sh.cells[q].value));
                    }
                    // The run record ends with its last column. k skips to the run's last cell so
                    // those cells are not written twice.
                    Biff::put(m, static_cast<std::uint16_t>(sh.cells[e - 1].col));
                    g.rec(0x00BD, m);
                    k = e - 1;
                }
            } else {
                Biff::putDouble(s, c.value);
                g.rec(0x0203, s);
            }
        }
        // Each merge is written as rows first, then columns: first row, last row, first column,
        // last column. This differs from the Sheet order.
        if (!sh.merges.empty()) {
            std::string s;
            Biff::put(s, static_cast<std::uint16_t>(sh.merges.size()));
            for (const auto& m : sh.merges) {
                Biff::put(s, static_cast<std::uint16_t>(m[0]));
                Biff::put(s, static_cast<std::uint16_t>(m[2]));
                Biff::put(s, static_cast<std::uint16_t>(m[1]));
                Biff::put(s, static_cast<std::uint16_t>(m[3]));
            }
            g.rec(0x00E5, s);
        }
        {
            std::string s;
            // The active sheet's window flags differ from the others; this value is what marks it.
            Biff::put(s, si == static_cast<std::size_t>(b.active) ? 0x06B6 : 0x00B6);
            s.resize(18, '\0');
            g.rec(0x023E, s);
        }
        g.rec(0x000A, {});
    }
    // The finished stream goes into a compound file under the default name, Workbook.
    return compoundFile(g.bytes, sectorShift, allowMini);
}

// ---------------------------------------------------------------------------------------
// The price list most tests read: the active sheet is the second one; a merged title, a
// header block, money, date, time and percent formats, Cyrillic, empty cells and columns,
// and a used area that ends at row 120, column 14.

struct Expect {
    // plain is the expected value text and shown is the formatted text. An empty string means the
    // cell must read as empty.
    int row, col;  // 0-based
    const char* plain;
    const char* shown;
};

inline Book pricelistBook()
{
    Book b;
    // The indices are used below: 1 is the date format, 2 money, 3 whole numbers, 4 two decimals,
    // 5 percent, 6 time and 7 text.
    b.formats = {"General", "dd.mm.yyyy", "#,##0.00\\ \"₴\"", "0", "0.00", "0%", "h:mm", "@"};
    Sheet info{"Инфо", {}, {}};
    info.cells.push_back(Cell{Cell::Text, 0, 0, "Справка", 0, 0, {}, {}});
    info.cells.push_back(Cell{Cell::Number, 1, 1, {}, 5, 0, "5", {}});
    // The title in row 0 is merged across columns 0 to 13.
    Sheet p{"Прайс", {}, {{0, 0, 0, 13}}};
    auto text = [&](int r, int c, const std::string& t, int f = 0) { p.cells.push_back(Cell{Cell::Text, r, c, t, 0, f, {}, {}}); };
    auto num = [&](int r, int c, double v, int f, const std::string& shown) {
        p.cells.push_back(Cell{Cell::Number, r, c, {}, v, f, shown, {}});
    };
    text(0, 0, "Прайс-лист ООО «Фарма-Плюс»");
    text(1, 0, "Поставщик:");
    text(1, 1, "ООО \"Фарма\"");
    // A Formula cell whose cached text xy is the result of the "x"&"y" formula the .xlsx writer
    // uses.
    p.cells.push_back(Cell{Cell::Formula, 1, 2, "xy", 0, 0, {}, {}});
    // The shown text uses a no-break space as the thousands separator.
    num(1, 3, -1500, 2, "-1\u00a0500,00 ₴");
    text(2, 0, "Дата прайса:");
    p.cells.push_back(Cell{Cell::Date, 2, 1, {}, 45688, 1, "31.01.2025", "2025-01-31"});
    num(2, 3, 0.07, 5, "7%");
    text(3, 0, "Телефон:");
    // The text format keeps the two leading blanks and the trailing blank, which .ods writes as
    // text:s.
    text(3, 1, "  +38 (044) 123-45-67 ", 7);
    // 0.5625 of a day is 13.5 hours, which is 13:30.
    p.cells.push_back(Cell{Cell::Time, 3, 3, {}, 0.5625, 6, "13:30", "PT13H30M00S"});
    const char* heads[14] = {"Код",   "Наименование", "Изготовитель", "Цена",    "Штрих-код", "Годен до", "Кол-во",
                             "НДС",   "Ед.изм",       "Код Морион",   "Шт./уп.", "УКТЗЕД",    "Описание", "Прим."};
    for (int c = 0; c < 14; ++c)
        text(4, c, heads[c]);
    // Rows 5 to 119 hold 115 products, so the last one, i = 114, falls on row 119.
    for (int i = 0; i < 115; ++i) {
        const int r = 5 + i;
        num(r, 0, 1001 + i, 3, std::to_string(1001 + i));
        // Row 8 (i = 3) ends in a trailing blank.
        text(r, 1, i == 3 ? "Анальгин " : "Аспирин таб. 500 мг №" + std::to_string(i));
        // Every seventh row has no maker, so row 5 (i = 0) has an empty column 2.
        if (i % 7 != 0)
            text(r, 2, "Байер");
        if (i == 0)
            num(r, 3, 1234.5, 2, "1\u00a0234,50 ₴");
        else if (i == 1)
            num(r, 3, 29.865, 4, "29,87");
        else if (i == 2)
            num(r, 3, 0.1 + 0.2, 0, "0,3");
        else
        {
            char money[32];
            // The price is formatted with two fixed decimals and then a decimal comma. For i = 3,
            // 10.75 becomes "10,75 ₴".
            const auto end = std::to_chars(money, money + sizeof money, 10 + i * 0.25, std::chars_format::fixed, 2).ptr;
            std::string shown(money, end);
            shown[shown.find('.')] = ',';
            num(r, 3, 10 + i * 0.25, 2, shown + " ₴");
        }
        // The barcode is too large for an RK value and is stored as a double. For i = 114 it is
        // 4820000000131.
        num(r, 4, 4820000000017.0 + i, 3, std::to_string(4820000000017LL + i));
        {
            Cell d{Cell::Date, r, 5, {}, 45688.0 + i, 1, {}, {}};
            char iso[32];
            // 2025-01-31 + i days, within February..May for i < 115
            int y = 2025, m = 1, day = 31 + i;
            const int mdays[] = {31, 28, 31, 30, 31, 30, 31};
            while (day > mdays[m - 1]) {
                day -= mdays[m - 1];
                ++m;
            }
            std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", y, m, day);
            d.iso = iso;
            char ru[32];
            std::snprintf(ru, sizeof ru, "%02d.%02d.%04d", day, m, y);
            d.shown = ru;
            p.cells.push_back(d);
        }
        num(r, 6, i, 0, std::to_string(i));
        // VAT is 7 on every fifth row and 20 on the others.
        num(r, 7, i % 5 == 0 ? 7 : 20, 0, i % 5 == 0 ? "7" : "20");
        text(r, 8, "уп.");
        num(r, 9, 100000 + i, 0, std::to_string(100000 + i));
        // Column 10 is never filled, which leaves an empty column inside the used area.
        text(r, 11, "3004 90 00 00");
        if (i % 10 == 0)
            text(r, 12, "Описание\nв две строки");
        // Only the last row, 119, gets a note, which makes column 13 the last used column.
        if (r == 119)
            text(r, 13, "конец прайса");
    }
    // The info sheet comes first and the active price sheet second, so active = 1.
    b.sheets = {info, p};
    b.active = 1;
    return b;
}

// Cells every reader must give for pricelistBook() (ODS shows its stored paragraph text).
inline std::vector<Expect> pricelistExpectations()
{
    // The {0, 1} entry checks a cell covered by the title merge. {5, 2} checks the first row
    // without a maker. {7, 3} checks 0.1 + 0.2, whose plain text must be 0.3 even though numText
    // writes 0.30000000000000004.
    return {
        {0, 0, "Прайс-лист ООО «Фарма-Плюс»", "Прайс-лист ООО «Фарма-Плюс»"},
        {0, 1, "", ""},  // merged into the title
        {1, 1, "ООО \"Фарма\"", "ООО \"Фарма\""},
        {1, 2, "xy", "xy"},
        {1, 3, "-1500", "-1\u00a0500,00 ₴"},
        {2, 1, "31.01.2025", "31.01.2025"},
        {2, 3, "0.07", "7%"},
        {3, 1, "  +38 (044) 123-45-67 ", "  +38 (044) 123-45-67 "},
        {3, 3, "13:30:00", "13:30"},
        {4, 9, "Код Морион", "Код Морион"},
        {5, 0, "1001", "1001"},
        {5, 2, "", ""},
        {5, 3, "1234.5", "1\u00a0234,50 ₴"},
        {5, 4, "4820000000017", "4820000000017"},
        {5, 5, "31.01.2025", "31.01.2025"},
        {5, 6, "0", "0"},
        {5, 7, "7", "7"},
        {5, 10, "", ""},
        {5, 12, "Описание\nв две строки", "Описание\nв две строки"},
        {6, 3, "29.865", "29,87"},
        {7, 3, "0.3", "0,3"},
        {8, 1, "Анальгин ", "Анальгин "},
        {8, 3, "10.75", "10,75 ₴"},
        {6, 5, "01.02.2025", "01.02.2025"},
        {119, 13, "конец прайса", "конец прайса"},
        {119, 4, "4820000000131", "4820000000131"},
    };
}

}  // namespace sheetfx
