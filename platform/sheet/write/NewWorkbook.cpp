/*
 * Writes a one-sheet .xlsx through libxlsxwriter in constant-memory mode, so rows go to disk as
 * they are written. The constructor opens the file and sheet; writeRow and mergeCells turn cells
 * into library calls, take a shared format for a bit key from Impl::format and record each
 * column's widest shown length through note. close then gives every column seen a width, and the
 * "@" format for columns from setTextColumn, and finishes the file; the destructor finishes it if
 * close was not called. A failure in the constructor leaves ok() false, and setTextColumn,
 * writeRow and mergeCells then do nothing.
 */
#include "platform/sheet/write/NewWorkbook.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

namespace zsheet {

namespace {

// Compared with the byte size, so UTF-8 text is cut at 32767 bytes, which hold fewer characters
// when they take several bytes.
constexpr size_t kMaxText = 32767;        // longest text a cell holds
// Bounds for the widths close computes from the recorded lengths.
constexpr double kMaxWidth = 80.0;        // widest column the fitting makes
constexpr double kMinWidth = 4.0;

// Characters shown for a UTF-8 text (code points).
size_t shownLength(const std::string& s)
{
    // Counts every byte that is not a continuation byte (10xxxxxx), so "é", two bytes, counts
    // once.
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

// A text cut to the cell limit without splitting a UTF-8 sequence.
std::string cellText(const std::string& s)
{
    if (s.size() <= kMaxText)
        return s;
    // s[kMaxText] is the first byte dropped; while it continues a sequence the cut moves back, so
    // a two-byte character in bytes 32766–32767 is dropped whole.
    size_t end = kMaxText;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
        --end;
    return s.substr(0, end);
}

}  // namespace

// Holds the library handles, owned by the library workbook, and what close needs: the text
// columns, the widths and the cached formats.
struct NewWorkbook::Impl {
    Options options;
    lxw_workbook* workbook = nullptr;
    lxw_worksheet* sheet = nullptr;
    std::string error;      // the workbook cannot be written at all
    std::string lastError;  // the last cell the library refused
    // Columns from setTextColumn; writeRow adds the Text bit for them and close gives them the "@"
    // format.
    std::set<int> textColumns;
    std::map<int, size_t> widths;  // column -> widest shown length
    std::map<int, lxw_format*> formats;  // by format key

    // Bits of a format key: Money, Marked and Loose mirror the CellValue styles under other
    // values, the rest are set here; the key both chooses what format() sets and indexes the
    // cache.
    enum : int { Bold = 1, Text = 2, Date = 4, DateTime = 8, Money = 16, Marked = 32, Loose = 64, Centre = 128 };

    // Maps CellValue::Money (1), Marked (2) and Loose (4) to the bits 16, 32 and 64.
    static int styleKey(int style)
    {
        return (style & CellValue::Money ? Money : 0) | (style & CellValue::Marked ? Marked : 0) |
               (style & CellValue::Loose ? Loose : 0);
    }

    lxw_format* format(int key)
    {
        // A Loose cell never gets a border; borders depend otherwise only on options, fixed for
        // the workbook, so caching by key alone stays consistent.
        const bool border = options.borders && !(key & Loose);
        // With no bits besides Loose and no border there is nothing to set, so nullptr leaves the
        // library default and no format is made.
        if ((key & ~Loose) == 0 && !border)
            return nullptr;
        auto it = formats.find(key);
        if (it != formats.end())
            return it->second;
        // Made on first use and kept in formats, so each key gets one library format.
        lxw_format* f = workbook_add_format(workbook);
        if (border)
            format_set_border(f, LXW_BORDER_THIN);
        if (key & Marked) {
            format_set_bold(f);
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, 0xC6EFCE);
        }
        // A later num_format replaces an earlier one, so with Money and Text both set the cell
        // takes "@"; writeRow strips Text before adding Date or DateTime.
        if (key & Money)
            format_set_num_format(f, "0.00");
        if (key & Centre)
            format_set_align(f, LXW_ALIGN_CENTER);
        if (key & Bold)
            format_set_bold(f);
        if (key & Text)
            format_set_num_format(f, "@");
        if (key & Date)
            format_set_num_format(f, "dd.mm.yyyy");
        if (key & DateTime)
            format_set_num_format(f, "dd.mm.yyyy hh:mm:ss");
        formats[key] = f;
        return f;
    }

    // Keeps the largest length per column; bold adds a tenth plus one, so 20 characters count as
    // 23.
    void note(int column, size_t length, bool bold)
    {
        if (bold)
            length += length / 10 + 1;
        size_t& w = widths[column];
        w = std::max(w, length);
    }
};

NewWorkbook::NewWorkbook(const std::string& path, const Options& options) : d(std::make_unique<Impl>())
{
    d->options = options;
    lxw_workbook_options wo{};
    // constant_memory writes each row out once a later row starts, which is why rows must come in
    // order.
    wo.constant_memory = LXW_TRUE;
    d->workbook = workbook_new_opt(path.c_str(), &wo);
    if (!d->workbook) {
        d->error = path + ": cannot be created";
        return;
    }
    // An empty sheet name passes nullptr so the library picks its own.
    d->sheet = workbook_add_worksheet(d->workbook, options.sheetName.empty() ? nullptr : options.sheetName.c_str());
    if (!d->sheet) {
        d->error = "the worksheet cannot be added";
        return;
    }
    // Negative counts are raised to 0 before the cast to the library's unsigned types.
    if (options.frozenRows > 0 || options.frozenColumns > 0)
        worksheet_freeze_panes(d->sheet, static_cast<lxw_row_t>(std::max(0, options.frozenRows)),
                               static_cast<lxw_col_t>(std::max(0, options.frozenColumns)));
}

NewWorkbook::~NewWorkbook()
{
    // close clears workbook, so a file closed by the caller is not closed twice.
    if (d->workbook) {
        // Not closed by the caller: finish the file anyway so no temporary files stay.
        workbook_close(d->workbook);
        d->workbook = nullptr;
    }
}

bool NewWorkbook::ok() const { return d->workbook && d->sheet && d->error.empty(); }
// The workbook-level error takes precedence over the last refused cell.
std::string NewWorkbook::errorText() const { return d->error.empty() ? d->lastError : d->error; }

void NewWorkbook::setTextColumn(int column)
{
    // Columns below 1 are ignored.
    if (!ok() || column < 1)
        return;
    d->textColumns.insert(column);
}

bool NewWorkbook::writeRow(int row, const std::vector<CellValue>& cells, bool bold)
{
    if (!ok() || row < 1)
        return false;
    // Rows and columns count from 1 here and from 0 in the library; cells[i] goes to column i + 1.
    const lxw_row_t r = static_cast<lxw_row_t>(row - 1);
    bool allWritten = true;
    for (size_t i = 0; i < cells.size(); ++i) {
        const int column = static_cast<int>(i) + 1;
        const lxw_col_t c = static_cast<lxw_col_t>(i);
        const CellValue& v = cells[i];
        // The key joins the row's boldness, the cell's style and the column's text format.
        int key = (bold ? Impl::Bold : 0) | Impl::styleKey(v.style);
        if (d->textColumns.count(column))
            key |= Impl::Text;
        // A loose cell runs over its neighbours: it does not widen its column.
        const bool fit = !(v.style & CellValue::Loose);
        lxw_error err = LXW_NO_ERROR;
        switch (v.kind) {
        case CellValue::Kind::Empty:
            // An empty cell is written only when it has something to show, such as a border.
            if (lxw_format* f = d->format(key))
                err = worksheet_write_blank(d->sheet, r, c, f);
            break;
        case CellValue::Kind::Number: {
            err = worksheet_write_number(d->sheet, r, c, v.number, d->format(key));
            char buf[32];
            // Width from the shortest round-trip text of the number: 1234.5 counts 6.
            auto res = std::to_chars(buf, buf + sizeof buf, v.number);
            if (fit)
                d->note(column, static_cast<size_t>(res.ptr - buf), bold || (v.style & CellValue::Marked));
            break;
        }
        case CellValue::Kind::Text: {
            const std::string text = cellText(v.text);
            err = worksheet_write_string(d->sheet, r, c, text.c_str(), d->format(key));
            if (fit)
                d->note(column, shownLength(text), bold || (v.style & CellValue::Marked));
            break;
        }
        case CellValue::Kind::Formula:
            // Formulas and dates drop the Text bit so the "@" format does not apply to them; a
            // formula counts as 10 characters, Loose or not.
            err = worksheet_write_formula(d->sheet, r, c, v.text.c_str(), d->format(key & ~Impl::Text));
            d->note(column, 10, bold);
            break;
        case CellValue::Kind::DateTime: {
            lxw_datetime dt{v.year, v.month, v.day, v.hour, v.minute, v.second};
            // A nonzero time part selects the date-and-time format; the widths 10 and 19 are the
            // lengths of "dd.mm.yyyy" and "dd.mm.yyyy hh:mm:ss".
            const bool withTime = v.hour != 0 || v.minute != 0 || v.second != 0;
            const int dateKey = (key & ~Impl::Text) | (withTime ? Impl::DateTime : Impl::Date);
            err = worksheet_write_datetime(d->sheet, r, c, &dt, d->format(dateKey));
            d->note(column, withTime ? 19 : 10, bold);
            break;
        }
        }
        // A refused cell is remembered and the loop goes on with the next one.
        if (err != LXW_NO_ERROR) {
            allWritten = false;
            d->lastError = lxw_strerror(err);
        }
    }
    return allWritten;
}

bool NewWorkbook::mergeCells(int row, int firstColumn, int lastColumn, const std::string& text, bool bold)
{
    // Only the 1-based lower bounds and the column order are checked.
    if (!ok() || row < 1 || firstColumn < 1 || lastColumn < firstColumn)
        return false;
    const std::string shown = cellText(text);
    lxw_format* f = d->format((bold ? Impl::Bold : 0) | Impl::Centre);
    // A single column needs no merge and gets a plain centred write.
    const lxw_error err =
        lastColumn == firstColumn
            ? worksheet_write_string(d->sheet, static_cast<lxw_row_t>(row - 1), static_cast<lxw_col_t>(firstColumn - 1),
                                     shown.c_str(), f)
            : worksheet_merge_range(d->sheet, static_cast<lxw_row_t>(row - 1), static_cast<lxw_col_t>(firstColumn - 1),
                                    static_cast<lxw_row_t>(row - 1), static_cast<lxw_col_t>(lastColumn - 1), shown.c_str(), f);
    // The text's width is shared by the joined columns.
    const int span = lastColumn - firstColumn + 1;
    // The length, with the bold addition, is divided among the columns rounding up: 25 bold
    // characters count 28, and over 3 columns give (28 + 2) / 3 = 10 each; note gets false because
    // boldness is already counted.
    const size_t each = (shownLength(shown) + (bold ? shownLength(shown) / 10 + 1 : 0) + span - 1) / span;
    for (int c = firstColumn; c <= lastColumn; ++c)
        d->note(c, each, false);
    if (err != LXW_NO_ERROR) {
        d->lastError = lxw_strerror(err);
        return false;
    }
    return true;
}

bool NewWorkbook::close(std::string* error)
{
    // After close, or after the file could not be created, the call reports the stored error or
    // that the workbook is closed.
    if (!d->workbook) {
        if (error)
            *error = d->error.empty() ? std::string("the workbook is already closed") : d->error;
        return false;
    }
    if (d->sheet) {
        // Widths and column formats go into <cols>, written when the file is finished.
        std::set<int> columns = d->textColumns;
        for (const auto& [c, w] : d->widths)
            columns.insert(c);
        for (int column : columns) {
            // Without fitColumns each column keeps the library's default width, and text columns
            // still get "@".
            double width = LXW_DEF_COL_WIDTH;
            if (d->options.fitColumns) {
                const auto it = d->widths.find(column);
                const size_t chars = it == d->widths.end() ? 0 : it->second;
                // Adds 1.5 to the character count and clamps to 4..80: 10 characters give 11.5, a
                // text column never written gives 4.
                width = std::clamp(static_cast<double>(chars) + 1.5, kMinWidth, kMaxWidth);
            }
            lxw_format* f = nullptr;
            if (d->textColumns.count(column)) {
                // A separate format, outside the cache, carries "@" for the whole column.
                f = workbook_add_format(d->workbook);
                format_set_num_format(f, "@");
            }
            worksheet_set_column(d->sheet, static_cast<lxw_col_t>(column - 1), static_cast<lxw_col_t>(column - 1),
                                 width, f);
        }
    }
    const lxw_error err = workbook_close(d->workbook);
    // Cleared even when closing fails, so workbook_close runs once.
    d->workbook = nullptr;
    if (err != LXW_NO_ERROR) {
        if (error)
            *error = lxw_strerror(err);
        return false;
    }
    return true;
}

}  // namespace zsheet
