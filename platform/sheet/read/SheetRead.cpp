/*
 * Implements the Table's sparse storage, the choice of reader by file contents, whole-file
 * loading, and the delimited-text reader with its text decoding. Table keeps each distinct text
 * once in chunks it never moves, refers to it by id, and stores a vector of cells per row. set()
 * only appends and notes rows that went out of column order; finish() sorts those rows and keeps
 * the later of two cells in one place. readWorkbookFile loads the bytes, sniffKind picks a body,
 * and runReader wraps it, so finish() runs only after a body succeeds. decodeText turns bytes into
 * UTF-8, and delimitedBody splits that text into lines and fields.
 */
#include "platform/sheet/read/SheetRead.h"

#include "platform/sheet/read/ReadCommon.h"
#include "platform/sheet/read/ZipXml.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iconv.h>

namespace zsheet {

namespace {

// row() returns a reference, so a row outside the table needs an empty vector that outlives every
// call.
const std::vector<Table::Cell> kNoCells;
// Caps the size of one text chunk; addText starts at 16 KB and doubles up to this.
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

// The length of the first `chars` UTF-8 characters of s (all of s when shorter).
std::size_t prefixOfChars(std::string_view s, std::size_t chars)
{
    // Each step takes one lead byte and then skips continuation bytes (10xxxxxx), so a character
    // is never split. Example: for "aé" (61 C3 A9), chars=1 gives 1 and chars=2 gives 3.
    std::size_t i = 0;
    for (std::size_t n = 0; i < s.size() && n < chars; ++n) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            ++i;
    }
    return i;
}

}  // namespace

Table::Table()
{
    // Entry 0 is an empty view, so id 0 stands for the empty text wherever a cell or addText uses
    // it.
    m_texts.emplace_back();
}

const std::vector<Table::Cell>& Table::row(int row) const
{
    return row >= 0 && row < static_cast<int>(m_data.size()) ? m_data[static_cast<std::size_t>(row)] : kNoCells;
}

int Table::storedCols(int row) const
{
    const std::vector<Cell>& r = this->row(row);
    // Reads the last cell of the row, which is the highest column only once finish() has sorted
    // the row.
    return r.empty() ? 0 : r.back().col + 1;
}

namespace {
const Table::Cell* findCell(const std::vector<Table::Cell>& r, int col)
{
    // Takes the direct index when the row is dense from column 0 and otherwise binary-searches,
    // which needs the row in column order. Example: with cells at columns 2 and 5, column 5 is
    // past r.size()=2, so lower_bound finds it.
    if (col < 0 || r.empty())
        return nullptr;
    // Most rows are filled from the first column on without gaps.
    if (static_cast<std::size_t>(col) < r.size() && r[static_cast<std::size_t>(col)].col == col)
        return &r[static_cast<std::size_t>(col)];
    const auto it =
        std::lower_bound(r.begin(), r.end(), col, [](const Table::Cell& c, int v) { return c.col < v; });
    return it != r.end() && it->col == col ? &*it : nullptr;
}
}  // namespace

std::string_view Table::plain(int row, int col) const
{
    const Cell* c = findCell(this->row(row), col);
    return c ? m_texts[c->plain] : std::string_view();
}

std::string_view Table::shown(int row, int col) const
{
    const Cell* c = findCell(this->row(row), col);
    // With no shown form, the shown id equals the plain id anyway; reading plain gives the same
    // text.
    return c ? m_texts[m_hasShown ? c->shown : c->plain] : std::string_view();
}

std::string Table::omissions() const
{
    // Example: 3 dropped cells, 1 dropped row and no cut texts give "3 non-empty cells past row
    // 1048576 or column 16384 were left out (1 rows past row 1048576)".
    std::string note;
    if (m_dropped > 0)
        note = std::to_string(m_dropped) + " non-empty cells past row " + std::to_string(kMaxRows) + " or column " +
               std::to_string(kMaxCols) + " were left out";
    if (m_droppedRows > 0)
        note += " (" + std::to_string(m_droppedRows) + " rows past row " + std::to_string(kMaxRows) + ")";
    if (m_cut > 0) {
        if (!note.empty())
            note += "; ";
        note += std::to_string(m_cut) + " texts longer than " + std::to_string(kMaxCellChars) +
                " characters were cut";
    }
    return note;
}

void Table::clear()
{
    // shrink_to_fit gives the memory back, so a table emptied after a failure holds nothing.
    // m_texts keeps its single empty entry so id 0 stays valid, and m_hasShown is reset, so the
    // reader has to set it again.
    m_data.clear();
    m_data.shrink_to_fit();
    m_texts.assign(1, std::string_view());
    m_texts.shrink_to_fit();
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    m_chunkLeft = 0;
    m_chunkPos = nullptr;
    m_textBytes = 0;
    m_rows = m_cols = 0;
    m_cellCount = 0;
    m_dropped = m_cut = m_droppedRows = 0;
    m_unsorted.clear();
    m_unsorted.shrink_to_fit();
    m_hasShown = false;
    m_full = false;
    m_sheetName.clear();
}

Table::TextId Table::addText(std::string_view text)
{
    // Both an empty text and a full table give id 0; callers tell the two apart through full().
    if (text.empty() || m_full)
        return 0;
    // keep is a byte count. A text is cut and counted once, however many cells later use its id.
    const std::size_t keep = prefixOfChars(text, kMaxCellChars);
    if (keep < text.size()) {
        text = text.substr(0, keep);
        ++m_cut;
    }
    // Limits the distinct text bytes and the number of texts (two per cell at most: plain and
    // shown). Once set, m_full stays set until clear().
    if (m_textBytes + text.size() > kMaxTextBytes || m_texts.size() > kMaxCells * 2) {
        m_full = true;
        return 0;
    }
    // When the rest of the current chunk is too small, a new chunk is taken and the rest goes
    // unused. Chunk sizes are 16 KB, 32 KB and so on, reaching 1 MB at the seventh. A text longer
    // than that gets a chunk of its own size. The views stay valid because m_chunks holds
    // pointers, so a reallocation of the vector moves no text.
    if (m_chunkLeft < text.size()) {
        // Small tables take small chunks; from the seventh on they are 1 MB.
        const std::size_t step = std::min(kChunkBytes, std::size_t{16384} << std::min<std::size_t>(m_chunks.size(), 6));
        const std::size_t n = std::max(step, text.size());
        // The bytes are left uninitialised; memcpy fills exactly the part that a view will cover.
        m_chunks.push_back(std::make_unique_for_overwrite<char[]>(n));
        m_chunkPos = m_chunks.back().get();
        m_chunkLeft = n;
    }
    std::memcpy(m_chunkPos, text.data(), text.size());
    m_texts.emplace_back(m_chunkPos, text.size());
    m_chunkPos += text.size();
    m_chunkLeft -= text.size();
    m_textBytes += text.size();
    return static_cast<TextId>(m_texts.size() - 1);
}

bool Table::set(int row, int col, TextId plain, TextId shown)
{
    // Once the table is full, every later set fails.
    if (m_full)
        return false;
    // Empty cells and cells past the sheet limits are accepted and not stored. Counting them as
    // dropped is left to the caller through noteDropped.
    if (row < 0 || col < 0 || row >= kMaxRows || col >= kMaxCols || (plain == 0 && shown == 0))
        return true;
    // Duplicates count here until finish() removes them.
    if (m_cellCount >= kMaxCells) {
        m_full = true;
        return false;
    }
    // Without a shown form, both ids are the same, so shown() and row() behave alike.
    if (!m_hasShown)
        shown = plain;
    if (static_cast<int>(m_data.size()) <= row)
        m_data.resize(static_cast<std::size_t>(row) + 1);
    std::vector<Cell>& r = m_data[static_cast<std::size_t>(row)];
    // A cell before the row's last one is put in its place by finish(): inserting each
    // one in place would make a long row written backwards cost its length squared.
    if (!r.empty() && r.back().col >= col && (m_unsorted.empty() || m_unsorted.back() != row))
        m_unsorted.push_back(row);
    r.push_back(Cell{col, plain, shown});
    ++m_cellCount;
    if (row >= m_rows)
        m_rows = row + 1;
    if (col >= m_cols)
        m_cols = col + 1;
    return true;
}

bool Table::set(int row, int col, std::string_view plain, std::string_view shown)
{
    const TextId p = addText(plain);
    // A shown text equal to the plain one reuses its id instead of storing a second copy.
    const TextId s = !m_hasShown ? p : shown == plain ? p : addText(shown);
    // m_full is checked after both addText calls, so a cell whose text could not be stored fails
    // rather than being set empty.
    return !m_full && set(row, col, p, s);
}

void Table::finish()
{
    // A row can be noted more than once, so the list is sorted and made unique first.
    std::sort(m_unsorted.begin(), m_unsorted.end());
    m_unsorted.erase(std::unique(m_unsorted.begin(), m_unsorted.end()), m_unsorted.end());
    for (const int row : m_unsorted) {
        std::vector<Cell>& r = m_data[static_cast<std::size_t>(row)];
        // stable_sort keeps cells of one column in the order they were set, so the last of each
        // run is the newest. Example: columns [3,1,3'] sort to [1,3,3'], and the loop keeps 1 and
        // 3'.
        std::stable_sort(r.begin(), r.end(), [](const Cell& a, const Cell& b) { return a.col < b.col; });
        // Of two cells in one place the later one counts.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < r.size(); ++i) {
            if (i + 1 < r.size() && r[i + 1].col == r[i].col)
                continue;
            r[kept++] = r[i];
        }
        // Removed duplicates no longer count as cells.
        m_cellCount -= r.size() - kept;
        r.resize(kept);
    }
    m_unsorted.clear();
    m_unsorted.shrink_to_fit();
}

void Table::setSize(int rows, int cols)
{
    // Growing only changes the counts. Shrinking drops whole rows, and pops cells at or past cols
    // from each row's end, which needs rows in column order. A negative row count clears all rows.
    m_rows = rows;
    m_cols = cols;
    if (static_cast<int>(m_data.size()) > rows)
        m_data.resize(static_cast<std::size_t>(std::max(rows, 0)));
    for (auto& r : m_data)
        while (!r.empty() && r.back().col >= cols) {
            r.pop_back();
            --m_cellCount;
        }
}

// ---------------------------------------------------------------------------------------

FileKind kindFromName(std::string_view path)
{
    // The dot has to come after the last slash. Example: "dir.v/file" is Unknown, and "Price.XLSX"
    // is Xlsx after ASCII lowering.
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

namespace {

constexpr std::size_t kSniffBytes = 65536;

// The first bytes of a text as ASCII: a UTF-16 text loses its zero bytes, other characters
// stay as they are (only ASCII is looked at).
std::string sniffPrefix(const std::uint8_t* data, std::size_t size)
{
    // Each UTF-16 unit whose high byte is zero becomes that ASCII byte; any other unit becomes
    // 0x80, which no ASCII search matches. Example: FF FE 3C 00 gives "<".
    const std::size_t n = std::min(size, kSniffBytes);
    const bool le = n >= 2 && data[0] == 0xFF && data[1] == 0xFE;
    const bool be = n >= 2 && data[0] == 0xFE && data[1] == 0xFF;
    std::string s;
    if (le || be) {
        for (std::size_t i = 2; i + 1 < n; i += 2)
            s += static_cast<char>(le ? (data[i + 1] == 0 ? data[i] : 0x80) : (data[i] == 0 ? data[i + 1] : 0x80));
        return s;
    }
    // A UTF-8 BOM is skipped so the first-character test sees the real text.
    const std::size_t start = n >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF ? 3 : 0;
    s.assign(reinterpret_cast<const char*>(data) + start, n - start);
    return s;
}

std::string lowerAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool looksLikeHtml(const std::uint8_t* data, std::size_t size)
{
    // The prefix is lowered, has to begin with '<' after blanks, and has to hold one of the
    // markers within its first 64 KB.
    const std::string s = lowerAscii(sniffPrefix(data, size));
    const std::size_t first = s.find_first_not_of(" \t\r\n\f");
    if (first == std::string::npos || s[first] != '<')
        return false;
    return s.find("<table") != std::string::npos || s.find("<html") != std::string::npos ||
           s.find("<!doctype html") != std::string::npos;
}

bool looksLikeTabText(const std::uint8_t* data, std::size_t size)
{
    const std::string s = sniffPrefix(data, size);
    // A zero byte marks binary data. UTF-16 text has already lost its zeros in sniffPrefix, so it
    // can still pass.
    return s.find('\t') != std::string::npos && s.find('\0') == std::string::npos;
}

}  // namespace

FileKind sniffKind(const std::uint8_t* data, std::size_t size)
{
    // The 8-byte signature of a compound file.
    static const std::uint8_t cfb[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (size >= 8 && std::memcmp(data, cfb, 8) == 0)
        return FileKind::Xls;
    // "PK\3\4" begins a zip local file header. The fixed header is 30 bytes, so a stored
    // "mimetype" entry's name and contents follow it back to back.
    if (size >= 4 && data[0] == 'P' && data[1] == 'K' && data[2] == 3 && data[3] == 4) {
        // An OpenDocument file starts with its stored "mimetype" entry.
        static const char odsMime[] = "mimetypeapplication/vnd.oasis.opendocument.spreadsheet";
        if (size >= 30 + sizeof odsMime - 1 && std::memcmp(data + 30, odsMime, sizeof odsMime - 1) == 0)
            return FileKind::Ods;
        // Any other zip that lacks this ODS marker becomes Xlsx, and that reader reports a zip it
        // cannot use.
        return zipHasEntry(data, size, "content.xml") && !zipHasEntry(data, size, "[Content_Types].xml")
                   ? FileKind::Ods
                   : FileKind::Xlsx;
    }
    // HTML is tested first because a page may also contain tabs. Semicolon text with no tab is
    // Unknown.
    return looksLikeHtml(data, size) ? FileKind::Html : looksLikeTabText(data, size) ? FileKind::Text : FileKind::Unknown;
}

bool loadFile(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    // Reads in 64 KB blocks. A short read ends the loop, and ferror tells a read error from the
    // end of the file.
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

bool readWorkbookFile(const std::string& path, Table& out, const ReadOptions& opt, std::string* error, ReadError* kind)
{
    // runReader calls finish() when the body succeeds and empties the table when it fails.
    return runReader(out, error, kind, [&]() -> Failure {
        std::vector<std::uint8_t> bytes;
        if (!loadFile(path, bytes))
            return {ReadError::CannotOpen, std::strerror(errno)};
        if (bytes.empty())
            return {ReadError::Empty, "the file is empty"};
        switch (sniffKind(bytes.data(), bytes.size())) {
        case FileKind::Xls:
            return xlsBody(bytes.data(), bytes.size(), out, opt);
        case FileKind::Xlsx:
            return xlsxBody(bytes.data(), bytes.size(), out, opt);
        case FileKind::Ods:
            return odsBody(bytes.data(), bytes.size(), out, opt);
        case FileKind::Html:
            return htmlBody(bytes.data(), bytes.size(), out, opt);
        case FileKind::Text: {
            // Tab text always uses the tab, whatever separator the caller gave.
            ReadOptions tabs = opt;
            tabs.separator = '\t';
            return delimitedBody(bytes.data(), bytes.size(), out, tabs);
        }
        default:
            return {ReadError::WrongFormat, "not a workbook (.xls, .xlsx or .ods), an HTML table or tab-separated text"};
        }
    });
}

bool readDelimitedFile(const std::string& path, Table& out, const ReadOptions& opt, std::string* error, ReadError* kind)
{
    // Nothing is sniffed here. An empty file reaches delimitedBody, which reports Empty.
    return runReader(out, error, kind, [&]() -> Failure {
        std::vector<std::uint8_t> bytes;
        if (!loadFile(path, bytes))
            return {ReadError::CannotOpen, std::strerror(errno)};
        return delimitedBody(bytes.data(), bytes.size(), out, opt);
    });
}

// ---------------------------------------------------------------------------------------
// Delimited text

namespace {

// Valid multi-byte sequences and bytes that fit no sequence, in a UTF-8 reading.
struct Utf8Scan {
    std::size_t sequences = 0;
    std::size_t strays = 0;
};

// The length of the valid UTF-8 sequence at p[i] (0 when the byte starts none).
std::size_t utf8SequenceAt(const std::uint8_t* p, std::size_t n, std::size_t i)
{
    // The lead byte gives the length and the first bits. Overlong forms, surrogates, values above
    // 10FFFF and cut-off sequences give 0. Example: E2 82 AC is U+20AC with length 3, and C0 80
    // decodes below 0x80, so it gives 0.
    const std::uint8_t c = p[i];
    if (c < 0x80)
        return 1;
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
        return 0;
    }
    if (i + len > n)
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((p[i + k] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

Utf8Scan scanUtf8(const std::uint8_t* p, std::size_t n)
{
    Utf8Scan scan;
    for (std::size_t i = 0; i < n;) {
        const std::size_t len = utf8SequenceAt(p, n, i);
        if (len == 0) {
            ++scan.strays;
            ++i;
        } else {
            // ASCII bytes count neither as sequences nor as strays.
            scan.sequences += len > 1;
            i += len;
        }
    }
    return scan;
}

// UTF-8 with every stray byte shown as the replacement character.
std::string repairedUtf8(const std::uint8_t* p, std::size_t n)
{
    std::string out;
    out.reserve(n + 16);
    for (std::size_t i = 0; i < n;) {
        const std::size_t len = utf8SequenceAt(p, n, i);
        if (len == 0) {
            // Each stray byte becomes one U+FFFD (three bytes).
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(reinterpret_cast<const char*>(p + i), len);
            i += len;
        }
    }
    return out;
}

// A text is taken as UTF-8 when it has no stray bytes, or when its valid multi-byte
// sequences outnumber its stray bytes four to one (a UTF-8 file with a few damaged bytes).
// CP1251 Cyrillic almost never forms valid sequences, so it stays CP1251.
bool looksUtf8(const Utf8Scan& scan)
{
    // Example: 100 UTF-8 Cyrillic letters with 10 bad bytes give 100 >= 40, so the text is UTF-8.
    // Pure ASCII has no strays and is UTF-8 as well.
    return scan.strays == 0 || scan.sequences >= scan.strays * 4;
}

// Converts from `from` with iconv; a byte sequence the encoding does not know shows as the
// replacement character. False when iconv does not know the encoding.
bool iconvToUtf8(const char* from, const std::uint8_t* p, std::size_t n, std::string& out)
{
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // The buffer starts at three output bytes per input byte; running short doubles it.
    out.resize(n * 3 + 16);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(p));
    std::size_t inLeft = n;
    char* dst = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) != static_cast<std::size_t>(-1))
            continue;
        // The buffer also grows when fewer than 3 bytes are left, so the replacement written below
        // always fits.
        if (errno == E2BIG || outLeft < 3) {
            const std::size_t used = static_cast<std::size_t>(dst - out.data());
            out.resize(out.size() * 2);
            dst = out.data() + used;
            outLeft = out.size() - used;
        } else {
            // EILSEQ, or EINVAL for a sequence cut off at the end (0x98 has no character in
            // CP1251, half a UTF-16 unit).
            std::memcpy(dst, "\xEF\xBF\xBD", 3);
            dst += 3;
            outLeft -= 3;
            // One input byte is skipped per replacement, and conversion resumes at the next byte.
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    // Trims the buffer to the bytes iconv actually wrote.
    out.resize(out.size() - outLeft);
    return true;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

}  // namespace

Failure decodeText(const std::uint8_t* data, std::size_t size, std::string_view charset, std::string& text)
{
    text.clear();
    // A BOM decides before any declared charset or guess.
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        text = repairedUtf8(data + 3, size - 3);
        return {};
    }
    if (size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
        if (!iconvToUtf8(data[0] == 0xFF ? "UTF-16LE" : "UTF-16BE", data + 2, size - 2, text))
            return {ReadError::Corrupt, "cannot convert the text from UTF-16"};
        return {};
    }
    // A declared charset is taken at its word, except the Western ones that exporting
    // programs write by default over Cyrillic text: those, UTF-8 and unknown names get the
    // rule below.
    if (!charset.empty()) {
        bool vague = false;
        // Vague names fall through to the guess below, as do names of 40 characters or more and
        // names iconv rejects. Example: "windows-1251" goes to iconv, while "Windows-1252" is
        // vague.
        for (const char* name : {"utf-8", "utf8", "us-ascii", "ascii", "iso-8859-1", "latin1", "windows-1252", "cp1252"})
            vague = vague || equalsNoCase(charset, name);
        if (!vague && charset.size() < 40 && iconvToUtf8(std::string(charset).c_str(), data, size, text))
            return {};
    }
    if (const Utf8Scan scan = scanUtf8(data, size); looksUtf8(scan)) {
        // Valid UTF-8 is copied unchanged.
        text = scan.strays == 0 ? std::string(reinterpret_cast<const char*>(data), size) : repairedUtf8(data, size);
        return {};
    }
    if (!iconvToUtf8("CP1251", data, size, text))
        return {ReadError::Corrupt, "cannot convert the text from CP1251"};
    return {};
}

Failure delimitedBody(const std::uint8_t* data, std::size_t size, Table& out, const ReadOptions& opt)
{
    out.clear();
    if (size == 0)
        return {ReadError::Empty, "the file is empty"};
    std::string text;
    if (Failure f = decodeText(data, size, {}, text); f.kind != ReadError::None)
        return f;
    // A zero character after decoding marks binary data.
    if (text.find('\0') != std::string::npos)
        return {ReadError::WrongFormat, "binary data, not delimited text"};

    const char sep = opt.separator;
    // A caller's column limit applies only up to the sheet limit.
    const int maxCols = opt.maxCols > 0 ? std::min(opt.maxCols, kMaxCols) : kMaxCols;
    int row = 0;
    std::size_t pos = 0;
    const std::size_t n = text.size();
    while (pos < n) {
        if (opt.maxRows > 0 && row >= opt.maxRows)
            break;
        // Reaching the sheet's row limit with text left fails the read rather than dropping lines.
        if (row >= kMaxRows)
            return {ReadError::TooLarge, "more than 1048576 lines"};
        std::size_t eol = pos;
        while (eol < n && text[eol] != '\n' && text[eol] != '\r')
            ++eol;
        int col = 0;
        std::size_t start = pos;
        // Fields are cut at every separator byte, and the loop runs to eol inclusive so the last
        // field closes there. Example: "a;;b" puts "a" in column 0 and "b" in column 2; the empty
        // field still takes a column.
        for (std::size_t i = pos; i <= eol; ++i) {
            if (i == eol || text[i] == sep) {
                if (i > start) {
                    if (col < maxCols) {
                        if (!out.set(row, col, std::string_view(text).substr(start, i - start)))
                            return {ReadError::TooLarge, "the text has too many cells"};
                    } else if (maxCols == kMaxCols) {
                        out.noteDropped();  // past the last column a sheet has
                    }
                }
                // col stops at kMaxCols, so a very long line cannot overflow it.
                if (col < kMaxCols)
                    ++col;
                start = i + 1;
            }
        }
        // Every piece of the line is a column, the empty last one after a closing separator too.
        const int width = std::min(col, maxCols);
        if (width > out.colCount())
            out.setSize(out.rowCount(), width);
        ++row;
        pos = eol;
        // CRLF counts as one line end, and a lone CR ends a line too.
        if (pos < n && text[pos] == '\r') {
            ++pos;
            if (pos < n && text[pos] == '\n')
                ++pos;
        } else if (pos < n) {
            ++pos;  // '\n'
        }
        // Empty lines still count as rows. Example: "a\n\n" gives 2 rows.
        if (out.rowCount() < row)
            out.setSize(row, out.colCount());
    }
    return {};
}

bool readDelimited(const std::uint8_t* data, std::size_t size, Table& out, const ReadOptions& opt, std::string* error,
                   ReadError* kind)
{
    // The public entry point; runReader adds finish() and the error reporting.
    return runReader(out, error, kind, [&] { return delimitedBody(data, size, out, opt); });
}

}  // namespace zsheet
