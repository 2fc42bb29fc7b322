#include "platform/sheet/read/ReadCommon.h"

#include "platform/sheet/read/ZipXml.h"

namespace zsheet {

bool openWorkbookPackage(ZipPackage& zip, const std::uint8_t* data, std::size_t size, const char* what, Table& out,
                         ReadResult* failure)
{
    std::string err;
    if (zip.open(data, size, &err))
        return true;
    if (sniffKind(data, size) == FileKind::Xls)
        *failure = readFailure(out, ReadError::WrongFormat, std::string("a compound file, not ") + what);
    else {
        const bool zipLike = size >= 2 && data[0] == 'P' && data[1] == 'K';
        *failure = readFailure(out, zipLike ? ReadError::Corrupt : ReadError::WrongFormat, err);
    }
    return false;
}

const NumberFormat& StyleTable::forStyle(int style)
{
    if (style < 0 || static_cast<std::size_t>(style) >= m_styleFormat.size())
        return m_general;
    const std::size_t si = static_cast<std::size_t>(style);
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
    auto c = m_codes.find(id);
    if (c != m_codes.end())
        code = c->second;
    else
        code = builtinFormat(id);
    const NumberFormat* f = m_byFormat.emplace(id, std::make_unique<NumberFormat>(code)).first->second.get();
    m_byStyle[si] = f;
    return *f;
}

bool CellSink::put(int row, int col, std::string plain, std::string shown)
{
    if (m_tooLarge)
        return false;
    if (!wanted(row, col))
        return true;
    if (plain.empty() && shown.empty())
        return true;
    if (table.cellCount() >= kMaxCells) {
        m_tooLarge = true;
        return false;
    }
    table.set(row, col, std::move(plain), std::move(shown));
    return true;
}

bool CellSink::text(int row, int col, std::string s, const NumberFormat* fmt)
{
    if (!wanted(row, col))
        return !m_tooLarge;
    if (opt.shown) {
        std::string shown = fmt ? fmt->showText(s) : s;
        return put(row, col, std::move(s), std::move(shown));
    }
    return put(row, col, std::move(s), {});
}

bool CellSink::number(int row, int col, double v, const NumberFormat& fmt, bool date1904)
{
    if (!wanted(row, col))
        return !m_tooLarge;
    std::string plain;
    if (fmt.isDate()) {
        const DateTimeParts p = serialToParts(v, date1904);
        plain = p.valid ? plainDate(p, fmt.isTimeOnly()) : plainNumber(v, opt.decimalPoint);
    } else {
        plain = plainNumber(v, opt.decimalPoint);
    }
    return put(row, col, std::move(plain), opt.shown ? fmt.showNumber(v, date1904, opt) : std::string());
}

}  // namespace zsheet
