// OpenDocument spreadsheets (.ods): libzip + expat. The active sheet comes from
// settings.xml (ActiveTable); repeated empty rows and cells are never expanded, and a
// repeated text is stored once for all its cells.

#include "platform/sheet/read/ReadCommon.h"
#include "platform/sheet/read/ZipXml.h"

#include <charconv>
#include <algorithm>
#include <cstring>

namespace zsheet {

namespace {

// Repeat counts beyond any sheet are cut here, so products of two stay exact.
constexpr long kMaxRepeat = 1L << 31;

long toLong(const char* s, long fallback)
{
    if (!s)
        return fallback;
    // Only a leading number must parse: "12x" gives 12, while a missing or non-numeric attribute
    // gives the fallback.
    long v = fallback;
    const auto r = std::from_chars(s, s + std::strlen(s), v);
    return r.ec == std::errc() ? v : fallback;
}

struct SettingsPart : XmlHandler {
    std::string active;
    bool inActive = false;
    bool found = false;
    void start(std::string_view name, const char** a) override
    {
        if (!found && name == "config-item") {
            const char* n = attr(a, "name");
            // Each config-item start resets the flag, so only text inside the item named
            // ActiveTable is collected.
            inActive = n && std::strcmp(n, "ActiveTable") == 0;
        }
    }
    void end(std::string_view name) override
    {
        if (name == "config-item" && inActive) {
            inActive = false;
            found = true;
            // Stopping after the first ActiveTable item ends the parse there; the rest of
            // settings.xml is not needed.
            stop = true;
        }
    }
    void text(std::string_view s) override
    {
        if (inActive)
            active.append(s);
    }
};

// "PT10H15M00S" -> 10:15:00 (hours past a day stay hours); the text itself when malformed.
std::string odsTime(const char* v)
{
    if (!v)
        return {};
    long long total = 0;
    if (!parseIsoDuration(v, total) || total < 0)
        return v;
    DateTimeParts p;
    // Hours are not folded into days and are capped to fit an int: PT26H30M gives a total of
    // 95400, so 26:30:00.
    p.hour = static_cast<int>(std::min<long long>(total / 3600, 1'000'000'000));
    p.minute = static_cast<int>(total / 60 % 60);
    p.second = static_cast<int>(total % 60);
    return plainDate(p, true);
}

std::string odsDate(const char* v)
{
    if (!v)
        return {};
    DateTimeParts p;
    return parseIsoDateTime(v, p) ? plainDate(p, false) : std::string(v);
}

struct ContentPart : XmlHandler {
    CellSink& sink;
    std::string wanted;  // table name; empty = the first table
    bool found = false;
    std::string sheetName;

    // Counts open table elements, so a table nested inside a cell is not taken for the sheet, and
    // its end does not end the capture.
    int tableDepth = 0;
    bool capturing = false;
    int row = 0;
    long rowRepeat = 1;
    int col = 0;
    // A non-empty cell of the current row, with its start column and column repeat; its texts are
    // already in the Table, and only the placement waits for the row end.
    struct Pending {
        int col;
        long repeat;
        Table::TextId plain, shown;
    };
    std::vector<Pending> rowCells;

    // current cell
    bool inCell = false;
    long colRepeat = 1;
    std::string valueType;
    std::string plainValue;
    bool hasStringValue = false;
    std::string text_;
    int paragraphs = 0;
    int inP = 0;
    int inAnnotation = 0;

    ContentPart(CellSink& s, std::string name) : sink(s), wanted(std::move(name)) {}

    void start(std::string_view name, const char** a) override
    {
        if (name == "table") {
            ++tableDepth;
            if (tableDepth == 1 && !found) {
                const char* n = attr(a, "name");
                if (wanted.empty() || (n && wanted == n)) {
                    capturing = true;
                    found = true;
                    sheetName = n ? n : "";
                    row = 0;
                }
            }
            return;
        }
        if (!capturing || tableDepth != 1)
            return;
        if (inCell) {
            if (name == "annotation") {
                ++inAnnotation;
            } else if (inAnnotation) {
                return;
            } else if (name == "p" || name == "h") {
                // Paragraphs after the first are joined with a line break; inP marks that
                // paragraph text is being collected.
                if (paragraphs++ > 0)
                    appendCapped(text_, "\n");
                ++inP;
            } else if (inP && name == "s") {
                const long c = toLong(attr(a, "c"), 1);
                // The space count is clamped to 1..1000, so a huge or invalid c stays bounded.
                const std::size_t n = static_cast<std::size_t>(c < 1 ? 1 : c > 1000 ? 1000 : c);
                appendCapped(text_, std::string(n, ' '));
            } else if (inP && name == "tab") {
                appendCapped(text_, "\t");
            } else if (inP && name == "line-break") {
                appendCapped(text_, "\n");
            }
            return;
        }
        if (name == "table-row") {
            // Clamping to 1..kMaxRepeat makes a missing, zero or negative count mean 1.
            rowRepeat = std::clamp(toLong(attr(a, "number-rows-repeated"), 1), 1L, kMaxRepeat);
            col = 0;
            rowCells.clear();
            // Reaching the caller's row limit sets stop to end the parse; rows from here on lie
            // outside the limit.
            if (sink.opt.maxRows > 0 && row >= sink.opt.maxRows)
                stop = true;
        } else if (name == "table-cell" || name == "covered-table-cell") {
            inCell = true;
            colRepeat = std::clamp(toLong(attr(a, "number-columns-repeated"), 1), 1L, kMaxRepeat);
            const char* vt = attr(a, "value-type");
            valueType = vt ? vt : "";
            plainValue.clear();
            hasStringValue = false;
            text_.clear();
            paragraphs = 0;
            inP = 0;
            inAnnotation = 0;
            if (valueType == "float" || valueType == "percentage" || valueType == "currency") {
                const char* v = attr(a, "value");
                if (v) {
                    double d = 0;
                    const char* e = v + std::strlen(v);
                    const auto r = std::from_chars(v, e, d);
                    // A value that does not parse as a double, including one out of range, is kept
                    // as written.
                    plainValue = r.ec == std::errc() ? plainNumber(d, sink.opt.decimalPoint) : std::string(v);
                }
                // A failed formula keeps 0 as its value; its paragraph holds the error text.
                for (const char** p = a; *p; p += 2)
                    if (std::strcmp(p[0], "calcext:value-type") == 0 && std::strcmp(p[1], "error") == 0)
                        plainValue.clear();
            } else if (valueType == "date") {
                plainValue = odsDate(attr(a, "date-value"));
            } else if (valueType == "time") {
                plainValue = odsTime(attr(a, "time-value"));
            } else if (valueType == "boolean") {
                const char* b = attr(a, "boolean-value");
                if (b)
                    plainValue = std::strcmp(b, "true") == 0 ? "True" : "False";
            } else if (valueType == "string") {
                if (const char* sv = attr(a, "string-value")) {
                    appendCapped(plainValue, sv);
                    hasStringValue = true;
                }
            }
        }
    }

    void end(std::string_view name) override
    {
        if (name == "table") {
            if (tableDepth == 1 && capturing) {
                capturing = false;
                // The end of the captured table sets stop, so later tables in content.xml are not
                // read.
                stop = true;
            }
            --tableDepth;
            return;
        }
        if (!capturing || tableDepth != 1)
            return;
        if (inCell) {
            if (name == "annotation") {
                if (inAnnotation)
                    --inAnnotation;
                return;
            }
            if (inAnnotation)
                return;
            if ((name == "p" || name == "h") && inP) {
                --inP;
                return;
            }
            if (name == "table-cell" || name == "covered-table-cell") {
                inCell = false;
                std::string plain;
                // Strings prefer their string-value attribute over the paragraph text. Typed cells
                // prefer the converted value and fall back to the paragraphs when it is empty, as
                // for a failed formula.
                if (valueType.empty() || valueType == "string")
                    plain = hasStringValue ? plainValue : text_;
                else
                    plain = plainValue.empty() ? text_ : plainValue;
                // A cell with neither text still advances the column by its repeat, so long empty
                // runs store nothing.
                if (!plain.empty() || !text_.empty()) {
                    const std::string& shown = text_.empty() ? plain : text_;  // a value without its paragraph
                    const Table::TextId p = sink.table.addText(plain);
                    // A separate shown text is stored only when shown texts are wanted and it
                    // differs; otherwise both ids are the same.
                    const Table::TextId s = !sink.opt.shown ? p : shown == plain ? p : sink.table.addText(shown);
                    if (sink.tooLarge()) {
                        failure = "the sheet has too much text";
                        return;
                    }
                    rowCells.push_back(Pending{col, colRepeat, p, s});
                }
                const long next = static_cast<long>(col) + colRepeat;
                // The sum is taken as a long because colRepeat can reach kMaxRepeat; capping at
                // kMaxCols keeps later cells of the row at the limit.
                col = next > kMaxCols ? kMaxCols : static_cast<int>(next);
            }
            return;
        }
        if (name == "table-row") {
            flushRow();
            const long next = static_cast<long>(row) + rowRepeat;
            row = next > kMaxRows ? kMaxRows : static_cast<int>(next);
        }
    }

    // The cells of the row just read, for every time the row repeats. Cells past the
    // sheet limits are counted as left out (unless the caller's limits end earlier).
    void flushRow()
    {
        // Rows without non-empty cells write and count nothing, whatever their repeat.
        if (rowCells.empty())
            return;
        const long rowEnd = sink.opt.maxRows > 0 ? std::min(sink.opt.maxRows, kMaxRows) : kMaxRows;
        const long colEnd = sink.opt.maxCols > 0 ? std::min(sink.opt.maxCols, kMaxCols) : kMaxCols;
        const long rowsIn = std::clamp(rowEnd - row, 0L, rowRepeat);
        // Example with no caller limits: row kMaxRows-2 repeated 5 times gives rowsIn 2 and
        // rowsPast 3. A cell at column kMaxCols-1 repeated 4 times gives colsIn 1 and colsPast 3,
        // so 2*3 + 3*4 = 18 of its 20 copies are counted as dropped.
        const long rowsPast = rowEnd == kMaxRows ? rowRepeat - rowsIn : 0;
        for (const Pending& p : rowCells) {
            const long colsIn = std::clamp(colEnd - p.col, 0L, p.repeat);
            const long colsPast = colEnd == kMaxCols ? p.repeat - colsIn : 0;
            sink.table.noteDropped(static_cast<std::size_t>(rowsIn * colsPast + rowsPast * p.repeat));
            // Dropped rows are noted once per row block, with the first pending cell, not once per
            // cell.
            if (rowsPast > 0 && &p == &rowCells.front())
                sink.table.noteDroppedRows(static_cast<std::size_t>(rowsPast));
            for (long r = 0; r < rowsIn; ++r)
                for (long c = 0; c < colsIn; ++c)
                    if (!sink.table.set(static_cast<int>(row + r), static_cast<int>(p.col + c), p.plain, p.shown)) {
                        failure = "the sheet has too many cells";
                        return;
                    }
        }
    }

    void text(std::string_view s) override
    {
        // Kept as it stands, white space too, as LibreOffice reads its own files.
        if (inCell && inP && !inAnnotation)
            appendCapped(text_, s);
    }
};

}  // namespace

Failure odsBody(const std::uint8_t* data, std::size_t size, Table& out, const ReadOptions& opt)
{
    // The Table starts empty on every read, including reads that fail early.
    out.clear();
    if (size == 0)
        return readFailure(out, ReadError::Empty, "the file is empty");
    ZipPackage zip;
    Failure failure;
    if (!openWorkbookPackage(zip, data, size, "an .ods spreadsheet", out, &failure))
        return failure;
    std::string err;
    if (!zip.has("content.xml")) {
        // Office Open XML packages are zips too; their marker parts allow a clearer message than a
        // missing content.xml.
        if (zip.has("xl/workbook.xml") || zip.has("[Content_Types].xml"))
            return readFailure(out, ReadError::WrongFormat, "an Office Open XML file, not an .ods spreadsheet");
        return readFailure(out, ReadError::WrongFormat, "a zip archive without content.xml");
    }
    if (zip.has("META-INF/manifest.xml")) {
        // Encrypted parts are listed with <manifest:encryption-data>.
        struct Manifest : XmlHandler {
            bool encrypted = false;
            void start(std::string_view n, const char**) override
            {
                if (n == "encryption-data") {
                    encrypted = true;
                    stop = true;
                }
            }
            void end(std::string_view) override {}
        } manifest;
        // A manifest that fails to parse is not treated as encryption; only a parsed
        // encryption-data element ends the read.
        if (zip.parse("META-INF/manifest.xml", manifest, &err) && manifest.encrypted)
            return readFailure(out, ReadError::Encrypted, "the spreadsheet is password-protected");
    }
    std::string active;
    if (zip.has("settings.xml")) {
        SettingsPart settings;
        // Without a readable setting, the active name stays empty and the first table is read.
        if (zip.parse("settings.xml", settings, &err))
            active = settings.active;
    }
    CellSink sink(out, opt);
    ContentPart content(sink, active);
    if (!zip.parse("content.xml", content, &err))
        return readFailure(out, sink.tooLarge() ? ReadError::TooLarge : ReadError::Corrupt, err);
    // The active name may match no table; the Table is cleared and a second pass with an empty
    // name takes the first table.
    if (!content.found && !active.empty()) {
        out.clear();
        CellSink sink2(out, opt);
        ContentPart first(sink2, {});
        if (!zip.parse("content.xml", first, &err))
            return readFailure(out, sink2.tooLarge() ? ReadError::TooLarge : ReadError::Corrupt, err);
        // The first pass's found flag and sheet name are replaced, so the checks below see the
        // second pass.
        content.found = first.found;
        content.sheetName = first.sheetName;
    }
    if (!content.found)
        return readFailure(out, ReadError::Corrupt, "the spreadsheet has no sheets");
    out.setSheetName(content.sheetName);
    return {};
}

bool readOds(const std::uint8_t* data, std::size_t size, Table& out, const ReadOptions& opt, std::string* error,
             ReadError* kind)
{
    return runReader(out, error, kind, [&] { return odsBody(data, size, out, opt); });
}

}  // namespace zsheet
