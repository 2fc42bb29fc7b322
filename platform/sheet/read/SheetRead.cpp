#include "platform/sheet/read/SheetRead.h"

#include "platform/sheet/read/ZipXml.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iconv.h>

namespace zsheet {

namespace {
const std::string kEmpty;
}

namespace {
const std::string& at(const std::vector<std::vector<std::string>>& rows, int row, int col)
{
    if (row < 0 || col < 0 || row >= static_cast<int>(rows.size()))
        return kEmpty;
    const auto& r = rows[static_cast<std::size_t>(row)];
    return col < static_cast<int>(r.size()) ? r[static_cast<std::size_t>(col)] : kEmpty;
}
}  // namespace

const std::string& Table::plain(int row, int col) const
{
    return at(m_plain, row, col);
}

const std::string& Table::shown(int row, int col) const
{
    return m_hasShown ? at(m_shown, row, col) : at(m_plain, row, col);
}

void Table::clear()
{
    m_plain.clear();
    m_shown.clear();
    m_rows = m_cols = 0;
    m_cellCount = 0;
    m_hasShown = false;
}

void Table::put(std::vector<Row>& rows, int row, int col, std::string text, int widthHint)
{
    if (static_cast<int>(rows.size()) <= row)
        rows.resize(static_cast<std::size_t>(row) + 1);
    Row& r = rows[static_cast<std::size_t>(row)];
    if (static_cast<int>(r.size()) <= col) {
        if (r.capacity() == 0)
            r.reserve(static_cast<std::size_t>(std::max(col + 1, std::min(widthHint, 256))));
        r.resize(static_cast<std::size_t>(col) + 1);
    }
    r[static_cast<std::size_t>(col)] = std::move(text);
}

void Table::set(int row, int col, std::string plain, std::string shown)
{
    if (row < 0 || col < 0)
        return;
    put(m_plain, row, col, std::move(plain), m_cols);
    if (m_hasShown)
        put(m_shown, row, col, std::move(shown), m_cols);
    ++m_cellCount;
    if (row >= m_rows)
        m_rows = row + 1;
    if (col >= m_cols)
        m_cols = col + 1;
}

void Table::setSize(int rows, int cols)
{
    m_rows = rows;
    m_cols = cols;
    for (auto* data : {&m_plain, &m_shown}) {
        if (static_cast<int>(data->size()) > rows)
            data->resize(static_cast<std::size_t>(rows));
        for (auto& r : *data)
            if (static_cast<int>(r.size()) > cols)
                r.resize(static_cast<std::size_t>(cols));
    }
}

// ---------------------------------------------------------------------------------------

FileKind kindFromName(std::string_view path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return FileKind::Unknown;
    std::string ext(path.substr(dot + 1));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (ext == "xlsx" || ext == "xlsm")
        return FileKind::Xlsx;
    if (ext == "xls")
        return FileKind::Xls;
    if (ext == "ods")
        return FileKind::Ods;
    if (ext == "csv" || ext == "txt")
        return FileKind::Text;
    return FileKind::Unknown;
}

FileKind sniffKind(const std::uint8_t* data, std::size_t size)
{
    static const std::uint8_t cfb[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (size >= 8 && std::memcmp(data, cfb, 8) == 0)
        return FileKind::Xls;
    if (size >= 4 && data[0] == 'P' && data[1] == 'K' && data[2] == 3 && data[3] == 4) {
        // An OpenDocument file starts with its stored "mimetype" entry.
        static const char odsMime[] = "mimetypeapplication/vnd.oasis.opendocument.spreadsheet";
        if (size >= 30 + sizeof odsMime - 1 && std::memcmp(data + 30, odsMime, sizeof odsMime - 1) == 0)
            return FileKind::Ods;
        return zipHasEntry(data, size, "content.xml") && !zipHasEntry(data, size, "[Content_Types].xml")
                   ? FileKind::Ods
                   : FileKind::Xlsx;
    }
    return FileKind::Unknown;
}

bool loadFile(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::uint8_t buf[1 << 16];
    bool ok = true;
    for (;;) {
        const std::size_t n = std::fread(buf, 1, sizeof buf, f);
        bytes.insert(bytes.end(), buf, buf + n);
        if (n < sizeof buf) {
            ok = !std::ferror(f);
            break;
        }
    }
    std::fclose(f);
    return ok;
}

ReadResult readWorkbookFile(const std::string& path, Table& out, const ReadOptions& opt)
{
    out.clear();
    std::vector<std::uint8_t> bytes;
    if (!loadFile(path, bytes))
        return {ReadError::CannotOpen, std::strerror(errno), {}};
    if (bytes.empty())
        return {ReadError::Empty, "the file is empty", {}};
    switch (sniffKind(bytes.data(), bytes.size())) {
    case FileKind::Xls:
        return readXls(bytes.data(), bytes.size(), out, opt);
    case FileKind::Xlsx:
        return readXlsx(bytes.data(), bytes.size(), out, opt);
    case FileKind::Ods:
        return readOds(bytes.data(), bytes.size(), out, opt);
    default:
        return {ReadError::WrongFormat, "not a workbook (.xls, .xlsx or .ods)", {}};
    }
}

ReadResult readDelimitedFile(const std::string& path, Table& out, const ReadOptions& opt)
{
    out.clear();
    std::vector<std::uint8_t> bytes;
    if (!loadFile(path, bytes))
        return {ReadError::CannotOpen, std::strerror(errno), {}};
    return readDelimited(bytes.data(), bytes.size(), out, opt);
}

// ---------------------------------------------------------------------------------------
// Delimited text

namespace {

bool validUtf8(const std::uint8_t* p, std::size_t n)
{
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        std::uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

bool cp1251ToUtf8(const std::uint8_t* p, std::size_t n, std::string& out)
{
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    out.resize(n * 3 + 16);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(p));
    std::size_t inLeft = n;
    char* dst = out.data();
    std::size_t outLeft = out.size();
    bool ok = true;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<std::size_t>(-1)) {
            if (errno == EILSEQ || errno == EINVAL) {
                // 0x98 has no character in CP1251: show the replacement character.
                if (outLeft < 3) {
                    ok = false;
                    break;
                }
                std::memcpy(dst, "\xEF\xBF\xBD", 3);
                dst += 3;
                outLeft -= 3;
                ++in;
                --inLeft;
            } else {
                ok = false;
                break;
            }
        }
    }
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return ok;
}

}  // namespace

ReadResult readDelimited(const std::uint8_t* data, std::size_t size, Table& out, const ReadOptions& opt)
{
    out.clear();
    if (size == 0)
        return {ReadError::Empty, "the file is empty", {}};
    std::string text;
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        text.assign(reinterpret_cast<const char*>(data + 3), size - 3);
    } else if (validUtf8(data, size)) {
        text.assign(reinterpret_cast<const char*>(data), size);
    } else if (!cp1251ToUtf8(data, size, text)) {
        return {ReadError::Corrupt, "cannot convert the text from CP1251", {}};
    }
    if (text.find('\0') != std::string::npos)
        return {ReadError::WrongFormat, "binary data, not delimited text", {}};

    const char sep = opt.separator;
    int row = 0;
    std::size_t pos = 0;
    const std::size_t n = text.size();
    while (pos < n) {
        if (opt.maxRows > 0 && row >= opt.maxRows)
            break;
        if (row >= kMaxRows) {
            out.clear();
            return {ReadError::TooLarge, "more than 1048576 lines", {}};
        }
        std::size_t eol = pos;
        while (eol < n && text[eol] != '\n' && text[eol] != '\r')
            ++eol;
        int col = 0;
        std::size_t start = pos;
        for (std::size_t i = pos; i <= eol; ++i) {
            if (i == eol || text[i] == sep) {
                if (col < kMaxCols && (opt.maxCols <= 0 || col < opt.maxCols)) {
                    if (i > start)
                        out.set(row, col, text.substr(start, i - start));
                    else if (col == 0)
                        out.set(row, 0, {});  // an empty line is a row of one empty cell
                }
                ++col;
                start = i + 1;
            }
        }
        // Every piece of the line is a column, the empty last one after a closing separator too.
        const int width = std::min(col, opt.maxCols > 0 ? std::min(opt.maxCols, kMaxCols) : kMaxCols);
        if (width > out.colCount())
            out.setSize(out.rowCount(), width);
        if (out.cellCount() > kMaxCells) {
            out.clear();
            return {ReadError::TooLarge, "too many cells", {}};
        }
        ++row;
        pos = eol;
        if (pos < n && text[pos] == '\r') {
            ++pos;
            if (pos < n && text[pos] == '\n')
                ++pos;
        } else if (pos < n) {
            ++pos;  // '\n'
        }
        if (out.rowCount() < row)
            out.setSize(row, out.colCount());
    }
    return {};
}

}  // namespace zsheet
