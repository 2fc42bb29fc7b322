/*
 * Shared steps of the workbook readers. openWorkbookPackage turns a failed zip open into a typed
 * failure. StyleTable::forStyle builds one NumberFormat per format id and caches it per style.
 * CellSink checks each cell against the caller's and the sheet's limits before turning text or
 * numbers into plain and shown texts for Table::set. SharedTexts keeps a byte-capped list of
 * strings that enter the Table only when first used.
 */
#include "platform/sheet/read/ReadCommon.h"

#include "platform/sheet/read/ZipXml.h"

#include <algorithm>

namespace zsheet {

bool openWorkbookPackage(ZipPackage& zip, const std::uint8_t* data, std::size_t size, const char* what, Table& out,
                         Failure* failure)
{
    std::string err;
    if (zip.open(data, size, &err))
        return true;
    // A compound file is the wrong format, and the message names the expected one.
    if (sniffKind(data, size) == FileKind::Xls)
        *failure = readFailure(out, ReadError::WrongFormat, std::string("a compound file, not ") + what);
    else {
        // A file starting with PK looks like a zip, so a failed open means a damaged file;
        // anything else is the wrong format.
        const bool zipLike = size >= 2 && data[0] == 'P' && data[1] == 'K';
        *failure = readFailure(out, zipLike ? ReadError::Corrupt : ReadError::WrongFormat, err);
    }
    return false;
}

const NumberFormat& StyleTable::forStyle(int style)
{
    // Negative or unknown style indexes use the general format.
    if (style < 0 || static_cast<std::size_t>(style) >= m_styleFormat.size())
        return m_general;
    const std::size_t si = static_cast<std::size_t>(style);
    // The per-style cache grows on first use to the style count, with null meaning not looked up
    // yet.
    if (m_byStyle.size() <= si)
        m_byStyle.resize(m_styleFormat.size(), nullptr);
    if (m_byStyle[si])
        return *m_byStyle[si];
    const int id = m_styleFormat[si];
    auto it = m_byFormat.find(id);
    if (it != m_byFormat.end()) {
        m_byStyle[si] = it->second.get();
        return *it->second;
    }
    std::string_view code;
    // A code the workbook defines for an id wins over the built-in code for that id.
    auto c = m_codes.find(id);
    if (c != m_codes.end())
        code = c->second;
    else
        code = builtinFormat(id);
    // Formats are owned through unique_ptr, so the raw pointers cached per style stay valid as
    // more formats are added.
    const NumberFormat* f = m_byFormat.emplace(id, std::make_unique<NumberFormat>(code)).first->second.get();
    m_byStyle[si] = f;
    return *f;
}

CellSink::CellSink(Table& t, const ReadOptions& o)
    : table(t),
      opt(o),
      m_rows(o.maxRows > 0 ? std::min(o.maxRows, kMaxRows) : kMaxRows),
      m_cols(o.maxCols > 0 ? std::min(o.maxCols, kMaxCols) : kMaxCols)
{
    table.setHasShown(o.shown);
}

bool CellSink::skip(int row, int col, bool nonEmpty)
{
    if (wanted(row, col))
        return false;
    // Past the caller's limits nothing is missing; past the sheet's, the cell is lost.
    if (nonEmpty && row >= 0 && col >= 0 && (row >= kMaxRows || col >= kMaxCols) && (row < m_rows || m_rows == kMaxRows) &&
        (col < m_cols || m_cols == kMaxCols)) {
        // Counts only non-empty cells past the sheet limits but inside any caller limits; the
        // dropped row is noted once per sink.
        table.noteDropped();
        if (row >= kMaxRows && !m_rowNoted) {
            table.noteDroppedRows(1);
            m_rowNoted = true;
        }
    }
    return true;
}

bool CellSink::put(int row, int col, std::string_view plain, std::string_view shown)
{
    if (tooLarge())
        return false;
    // A skipped cell still counts as success.
    if (skip(row, col, !plain.empty() || !shown.empty()))
        return true;
    if (plain.empty() && shown.empty())
        return true;
    return table.set(row, col, plain, shown);
}

bool CellSink::text(int row, int col, std::string_view s, const NumberFormat* fmt)
{
    // A skipped cell reports failure only when the Table is already too large.
    if (skip(row, col, !s.empty()))
        return !tooLarge();
    if (opt.shown && fmt && fmt->changesText())
        return put(row, col, s, fmt->showText(s));
    return put(row, col, s, s);
}

bool CellSink::text(int row, int col, Table::TextId id, const NumberFormat* fmt)
{
    if (tooLarge())
        return false;
    // Id 0 stands for no text, so such a cell is not stored.
    if (skip(row, col, id != 0) || id == 0)
        return true;
    Table::TextId shown = id;
    if (opt.shown && fmt && fmt->changesText()) {
        const std::string_view s = table.text(id);
        const std::string formatted = fmt->showText(s);
        // A new text is added only when the format changes it; otherwise the shown id is the plain
        // one.
        if (formatted != s)
            shown = table.addText(formatted);
    }
    return table.set(row, col, id, shown);
}

bool CellSink::number(int row, int col, double v, const NumberFormat& fmt, bool date1904)
{
    if (skip(row, col, true))
        return !tooLarge();
    std::string plain;
    if (fmt.isDate()) {
        const DateTimeParts p = serialToParts(v, date1904);
        // A serial outside the date range gets its number text instead of a date.
        plain = p.valid ? plainDate(p, fmt.isTimeOnly()) : plainNumber(v, opt.decimalPoint);
    } else {
        plain = plainNumber(v, opt.decimalPoint);
    }
    return put(row, col, plain, opt.shown ? fmt.showNumber(v, date1904, opt) : plain);
}

bool SharedTexts::add(std::string s)
{
    if (s.size() > kMaxCellBytes)
        s.resize(kMaxCellBytes);
    m_bytes += s.size();
    // Texts are cut to kMaxCellBytes before counting; the add fails once the running total passes
    // kMaxTextBytes.
    if (m_bytes > kMaxTextBytes)
        return false;
    m_texts.push_back(std::move(s));
    return true;
}

bool SharedTexts::id(std::size_t i, Table& table, Table::TextId& id)
{
    if (i >= m_texts.size())
        return false;
    // Ids are assigned lazily: the id list grows to the text count, filled with kUnset.
    if (m_ids.size() < m_texts.size())
        m_ids.resize(m_texts.size(), kUnset);
    if (m_ids[i] == kUnset) {
        m_ids[i] = table.addText(m_texts[i]);
        // When the Table is full, the id stays unset, so the caller gets id 0 and a later call
        // tries again.
        if (table.full())
            m_ids[i] = kUnset;
    }
    id = m_ids[i] == kUnset ? 0 : m_ids[i];
    return true;
}

}  // namespace zsheet
