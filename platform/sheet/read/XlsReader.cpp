// Excel 97-2003 workbooks (.xls, BIFF8) read straight from the compound file: the
// "Workbook" stream, its global records (shared strings, formats, styles, sheet list,
// active tab) and the records of the active sheet.

#include "platform/sheet/read/ReadCommon.h"

#include <algorithm>
#include <cstring>

namespace zsheet {

namespace {

// Reads a little-endian 16-bit value from the two bytes at p, whatever the host's byte order;
// bytes 0x34 0x12 give 0x1234. The caller must make sure both bytes exist.
std::uint16_t u16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
// Reads a little-endian 32-bit value from the four bytes at p; the caller must make sure all four
// exist.
std::uint32_t u32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// Copies the 8 bytes at p into a double in the host's own byte order. memcpy is used so that p
// needs no particular alignment.
double f64(const std::uint8_t* p)
{
    double d;
    std::memcpy(&d, p, 8);
    return d;
}

// ---------------------------------------------------------------------------------------
// Compound file

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
// Chain markers: reaching either one ends a sector walk in chain() and mini() without an error.
constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;

// A view of a compound file held in memory; no bytes are copied. open() must succeed before
// stream() or hasStream() give results, because it fills the FAT and the directory they rely on.
class CompoundFile {
public:
    // Only the pointer is kept, so the buffer must outlive the object.
    CompoundFile(const std::uint8_t* d, std::size_t n) : m_data(d), m_size(n) {}

    // Checks the header, then builds the FAT from the header's DIFAT slots and any DIFAT sectors,
    // then reads the directory chain into m_entries. On any failure it returns false and sets f.
    bool open(Failure& f)
    {
        static const std::uint8_t magic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        if (m_size < 512 || std::memcmp(m_data, magic, 8) != 0) {
            // A file that starts with the magic but is shorter than 512 bytes counts as Corrupt;
            // anything else without the magic counts as WrongFormat. For example, a 100-byte file
            // with the magic is Corrupt, and a text file is WrongFormat.
            f = {m_size < 512 && m_size >= 8 && std::memcmp(m_data, magic, 8) == 0 ? ReadError::Corrupt
                                                                                   : ReadError::WrongFormat,
                 "not an Excel 97-2003 workbook (no compound file header)"};
            return false;
        }
        const std::uint16_t shift = u16(m_data + 0x1E);
        const std::uint16_t miniShift = u16(m_data + 0x20);
        // A shift of 9 means 512-byte sectors and 12 means 4096-byte sectors. Mini sectors must be
        // 64 bytes (1 << 6), because mini() assumes that size.
        if ((shift != 9 && shift != 12) || miniShift != 6) {
            f = {ReadError::Corrupt, "bad compound file sector size"};
            return false;
        }
        m_sector = std::size_t{1} << shift;
        m_miniCutoff = u32(m_data + 0x38);
        const std::uint32_t fatSectors = u32(m_data + 0x2C);
        const std::uint32_t firstDir = u32(m_data + 0x30);
        m_firstMiniFat = u32(m_data + 0x3C);
        std::uint32_t difatNext = u32(m_data + 0x44);
        const std::uint32_t difatCount = u32(m_data + 0x48);

        // This is the most sectors the file can hold, plus one for rounding. A 2048-byte file with
        // 512-byte sectors allows 5. A larger FAT count is rejected before any loop runs over it.
        const std::size_t maxSectors = m_size / m_sector + 1;
        if (fatSectors > maxSectors) {
            f = {ReadError::Corrupt, "compound file FAT larger than the file"};
            return false;
        }
        std::vector<std::uint32_t> fatSectorList;
        // The header itself holds up to 109 FAT sector numbers, starting at 0x4C. 109 * 4 bytes
        // end exactly at byte 512.
        for (int i = 0; i < 109 && fatSectorList.size() < fatSectors; ++i)
            fatSectorList.push_back(u32(m_data + 0x4C + i * 4));
        // Each DIFAT sector holds m_sector / 4 - 1 FAT sector numbers, which is 127 for 512-byte
        // sectors. Its last slot holds the number of the next DIFAT sector.
        const std::size_t perDifat = m_sector / 4 - 1;
        for (std::uint32_t k = 0; k < difatCount && fatSectorList.size() < fatSectors; ++k) {
            const std::uint8_t* s = sectorPtr(difatNext);
            if (!s) {
                f = {ReadError::Corrupt, "compound file truncated (DIFAT)"};
                return false;
            }
            for (std::size_t i = 0; i < perDifat && fatSectorList.size() < fatSectors; ++i)
                fatSectorList.push_back(u32(s + i * 4));
            difatNext = u32(s + perDifat * 4);
        }
        // Each FAT sector adds m_sector / 4 entries. Entry n gives the sector that follows sector
        // n in its chain.
        m_fat.reserve(fatSectorList.size() * (m_sector / 4));
        for (std::uint32_t sec : fatSectorList) {
            const std::uint8_t* s = sectorPtr(sec);
            if (!s) {
                f = {ReadError::Corrupt, "compound file truncated (FAT)"};
                return false;
            }
            for (std::size_t i = 0; i < m_sector / 4; ++i)
                m_fat.push_back(u32(s + i * 4));
        }
        std::vector<std::uint8_t> dir;
        if (!chain(firstDir, m_fat, dir, f))
            return false;
        // Directory entries are 128 bytes each; a partial entry at the end is ignored.
        for (std::size_t off = 0; off + 128 <= dir.size(); off += 128) {
            Entry e;
            const std::uint16_t nameLen = u16(dir.data() + off + 0x40);
            // The name is UTF-16LE in the entry's first 64 bytes. nameLen is a byte count, and
            // reading stops at a NUL. Code units of 128 and above become '?', so only ASCII names
            // can match in iequal.
            for (std::size_t i = 0; i + 2 <= nameLen && i < 64; i += 2) {
                const std::uint16_t ch = u16(dir.data() + off + i);
                if (ch == 0)
                    break;
                e.name.push_back(ch < 128 ? static_cast<char>(ch) : '?');
            }
            // The type is the byte at 0x42; the code here treats 2 as a stream and 5 as the root.
            // The entry's start sector is at 0x74 and its byte size is at 0x78.
            e.type = dir[off + 0x42];
            e.start = u32(dir.data() + off + 0x74);
            e.size = u32(dir.data() + off + 0x78);
            m_entries.push_back(std::move(e));
        }
        // mini() reads the mini stream from entry 0's start sector, so entry 0 must be the root.
        if (m_entries.empty() || m_entries[0].type != 5) {
            f = {ReadError::Corrupt, "compound file without a root entry"};
            return false;
        }
        return true;
    }

    // A stream by name (letter case ignored); false when absent.
    bool stream(const char* name, std::vector<std::uint8_t>& out, Failure& f, bool* present = nullptr)
    {
        // The first stream whose name matches wins. *present is set before anything is read, so a
        // caller can tell a damaged stream from a missing one.
        for (const Entry& e : m_entries) {
            if (e.type != 2 || !iequal(e.name, name))
                continue;
            if (present)
                *present = true;
            // Streams smaller than the cutoff are stored in the mini stream, not in regular
            // sectors.
            if (e.size < m_miniCutoff)
                return mini(e, out, f);
            if (!chain(e.start, m_fat, out, f))
                return false;
            // chain() returns whole sectors. A result shorter than the directory size means the
            // file is truncated; a longer one is cut down to the exact size.
            if (out.size() < e.size) {
                f = {ReadError::Corrupt, std::string("compound file truncated (") + name + ")"};
                return false;
            }
            out.resize(e.size);
            return true;
        }
        // When the stream is absent, f is left untouched; callers learn the reason through
        // present.
        if (present)
            *present = false;
        return false;
    }

    // Only looks at the directory: nothing is read from the stream, and only type-2 entries are
    // checked.
    bool hasStream(const char* name) const
    {
        for (const Entry& e : m_entries)
            if (e.type == 2 && iequal(e.name, name))
                return true;
        return false;
    }

private:
    // One directory entry: its ASCII-folded name, type byte, first sector and byte size.
    struct Entry {
        std::string name;
        std::uint8_t type = 0;
        std::uint32_t start = 0;
        std::uint32_t size = 0;
    };

    // Lengths must match first. Then each pair of bytes is compared with bit 0x20 set on both,
    // which ignores ASCII letter case.
    static bool iequal(const std::string& a, const char* b)
    {
        const std::size_t n = std::strlen(b);
        if (a.size() != n)
            return false;
        for (std::size_t i = 0; i < n; ++i)
            if ((a[i] | 0x20) != (b[i] | 0x20))
                return false;
        return true;
    }

    // The header fills slot 0, so sector n starts at (n + 1) * m_sector; with 512-byte sectors,
    // sector 0 is at offset 512. Numbers from 0xFFFFFFFA up are markers, not sectors, and a sector
    // that would run past the buffer also gives null.
    const std::uint8_t* sectorPtr(std::uint32_t sec) const
    {
        if (sec >= 0xFFFFFFFA)
            return nullptr;
        const std::size_t off = (static_cast<std::size_t>(sec) + 1) * m_sector;
        if (off + m_sector > m_size)
            return nullptr;
        return m_data + off;
    }

    // Clears out, then appends whole sectors, following fat from start until a marker. The result
    // length is always a multiple of m_sector.
    bool chain(std::uint32_t start, const std::vector<std::uint32_t>& fat, std::vector<std::uint8_t>& out, Failure& f)
    {
        out.clear();
        std::uint32_t sec = start;
        std::size_t guard = 0;
        while (sec != kEndOfChain && sec != kFreeSect) {
            // A chain visits each sector of the file at most once; a FAT that lists its own
            // sectors many times is larger than that, so it is no bound.
            if (++guard > std::min(fat.size(), m_size / m_sector) + 1) {
                f = {ReadError::Corrupt, "compound file sector chain loops"};
                return false;
            }
            const std::uint8_t* p = sectorPtr(sec);
            // The second check keeps fat[sec] below within the vector.
            if (!p || sec >= fat.size()) {
                f = {ReadError::Corrupt, "compound file truncated"};
                return false;
            }
            out.insert(out.end(), p, p + m_sector);
            sec = fat[sec];
        }
        return true;
    }

    // On its first call, loads the mini FAT from its own chain and the mini stream from the root
    // entry's chain. Then it gathers the entry's 64-byte mini sectors: mini sector k sits at k *
    // 64 in the mini stream.
    bool mini(const Entry& e, std::vector<std::uint8_t>& out, Failure& f)
    {
        if (!m_miniLoaded) {
            // The flag is set before loading, so the load is tried at most once for each object.
            m_miniLoaded = true;
            std::vector<std::uint8_t> raw;
            if (!chain(m_firstMiniFat, m_fat, raw, f))
                return false;
            for (std::size_t i = 0; i + 4 <= raw.size(); i += 4)
                m_miniFat.push_back(u32(raw.data() + i));
            if (!chain(m_entries[0].start, m_fat, m_miniStream, f))
                return false;
        }
        out.clear();
        std::uint32_t sec = e.start;
        std::size_t guard = 0;
        // The walk also stops once e.size bytes have been gathered, so a chain longer than the
        // stream is not followed to its end.
        while (sec != kEndOfChain && sec != kFreeSect && out.size() < e.size) {
            // The walk may take no more steps than there are mini FAT entries or mini sectors. The
            // sector must have a FAT entry, and its 64 bytes must lie inside the mini stream.
            if (++guard > std::min(m_miniFat.size(), m_miniStream.size() / 64) + 1 || sec >= m_miniFat.size() ||
                (static_cast<std::size_t>(sec) + 1) * 64 > m_miniStream.size()) {
                f = {ReadError::Corrupt, "compound file mini stream broken"};
                return false;
            }
            out.insert(out.end(), m_miniStream.begin() + static_cast<std::ptrdiff_t>(sec) * 64,
                       m_miniStream.begin() + (static_cast<std::ptrdiff_t>(sec) + 1) * 64);
            sec = m_miniFat[sec];
        }
        if (out.size() < e.size) {
            f = {ReadError::Corrupt, "compound file truncated (mini stream)"};
            return false;
        }
        out.resize(e.size);
        return true;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_sector = 512;
    std::uint32_t m_miniCutoff = 4096;
    std::uint32_t m_firstMiniFat = kEndOfChain;
    // FAT entries indexed by sector number; open() fills them, and chain() and mini() use them.
    std::vector<std::uint32_t> m_fat;
    std::vector<Entry> m_entries;
    bool m_miniLoaded = false;
    std::vector<std::uint32_t> m_miniFat;
    std::vector<std::uint8_t> m_miniStream;
};

// ---------------------------------------------------------------------------------------
// BIFF8 records

enum : std::uint16_t {
    // BIFF8 record ids acted on here; every other record is passed over.
    kFormula = 0x0006,
    kEof = 0x000A,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kWindow1 = 0x003D,
    kDateMode = 0x0022,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kMulBlank = 0x00BE,
    kLabelSst = 0x00FD,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRk = 0x027E,
    kFormat = 0x041E,
    kBof = 0x0809,
};

// Points into the stream vector, so data stays valid only while that vector is left unchanged.
struct Record {
    std::uint16_t id = 0;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t next = 0;  // offset of the following record
};

bool recordAt(const std::vector<std::uint8_t>& s, std::size_t off, Record& r)
{
    if (off + 4 > s.size())
        return false;
    r.id = u16(s.data() + off);
    r.size = u16(s.data() + off + 2);
    if (off + 4 + r.size > s.size())
        return false;
    r.data = s.data() + off + 4;
    r.next = off + 4 + r.size;
    return true;
}

// Reads characters that may run on into CONTINUE records (each of which then starts with
// a fresh flags byte).
class SegmentReader {
public:
    // Segments are read in the order they are added. Only the pointers are kept, so the bytes must
    // outlive the reader.
    void add(const std::uint8_t* p, std::size_t n) { m_segs.push_back({p, n}); }
    bool atEnd() const { return m_seg >= m_segs.size(); }
    // settle() moves past segments that are used up or empty, so plain reads flow across a
    // boundary without expecting a flags byte. Only chars() expects one.
    bool byte(std::uint8_t& b)
    {
        if (!settle())
            return false;
        b = m_segs[m_seg].p[m_pos++];
        return true;
    }
    // Both bytes may come from different segments; they are joined low byte first.
    bool u16v(std::uint16_t& v)
    {
        std::uint8_t a, b;
        if (!byte(a) || !byte(b))
            return false;
        v = static_cast<std::uint16_t>(a | (b << 8));
        return true;
    }
    bool u32v(std::uint32_t& v)
    {
        std::uint16_t a, b;
        if (!u16v(a) || !u16v(b))
            return false;
        v = a | (static_cast<std::uint32_t>(b) << 16);
        return true;
    }
    // Advances across segments as needed; returns false if the bytes run out first.
    bool skip(std::size_t n)
    {
        while (n > 0) {
            if (!settle())
                return false;
            const std::size_t take = std::min(n, m_segs[m_seg].n - m_pos);
            m_pos += take;
            n -= take;
        }
        return true;
    }
    // A Unicode string body of cch characters, high-byte flag given; crosses segments.
    bool chars(std::size_t cch, bool high, std::string& out)
    {
        for (std::size_t i = 0; i < cch; ++i) {
            // A new segment is only entered here when the current one is exactly used up. Bit 0 of
            // its first byte then picks 8-bit or 16-bit characters for the rest of the string, so
            // the width can change in the middle.
            if (m_seg < m_segs.size() && m_pos >= m_segs[m_seg].n) {
                // Continued: the next segment starts with its own flags byte.
                ++m_seg;
                m_pos = 0;
                std::uint8_t flags;
                if (!byte(flags))
                    return false;
                high = flags & 1;
            }
            std::uint16_t ch;
            if (high) {
                if (!u16v(ch))
                    return false;
            } else {
                std::uint8_t b;
                if (!byte(b))
                    return false;
                ch = b;
            }
            // A high surrogate is joined to a low surrogate only if the low one lies in the same
            // segment. For example, D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. An unpaired surrogate is passed on as it is.
            if (ch >= 0xD800 && ch <= 0xDBFF && i + 1 < cch && high && m_seg < m_segs.size() &&
                m_pos + 2 <= m_segs[m_seg].n) {
                const std::uint16_t lo = u16(m_segs[m_seg].p + m_pos);
                if (lo >= 0xDC00 && lo <= 0xDFFF) {
                    m_pos += 2;
                    ++i;
                    appendUtf8(out, 0x10000 + ((static_cast<char32_t>(ch) - 0xD800) << 10) + (lo - 0xDC00));
                    continue;
                }
            }
            appendUtf8(out, ch);
        }
        return true;
    }

private:
    // Returns false when no bytes are left in any segment.
    bool settle()
    {
        while (m_seg < m_segs.size() && m_pos >= m_segs[m_seg].n) {
            ++m_seg;
            m_pos = 0;
        }
        return m_seg < m_segs.size();
    }
    struct Seg {
        const std::uint8_t* p;
        std::size_t n;
    };
    std::vector<Seg> m_segs;
    // m_seg is the index of the current segment, and m_pos is the offset within it.
    std::size_t m_seg = 0;
    std::size_t m_pos = 0;
};

// An XLUnicodeRichExtendedString (SST entries).
bool readSstString(SegmentReader& r, std::string& out)
{
    // The layout is: character count, flags, a run count if bit 0x08 is set, an extra byte count
    // if bit 0x04 is set, then the characters. After them come 4 bytes per run and the extra
    // bytes, which are skipped; runs 3 and ext 10 skip 12 and then 10 bytes.
    std::uint16_t cch;
    std::uint8_t flags;
    if (!r.u16v(cch) || !r.byte(flags))
        return false;
    std::uint16_t runs = 0;
    std::uint32_t ext = 0;
    if ((flags & 0x08) && !r.u16v(runs))
        return false;
    if ((flags & 0x04) && !r.u32v(ext))
        return false;
    if (!r.chars(cch, flags & 1, out))
        return false;
    return r.skip(static_cast<std::size_t>(runs) * 4) && r.skip(ext);
}

// An XLUnicodeString inside one record (LABEL, STRING, FORMAT); false when it overruns.
bool readRecordString(const std::uint8_t* p, std::size_t n, bool shortLen, std::string& out)
{
    // shortLen selects an 8-bit character count (sheet names) instead of a 16-bit one. Run and
    // extra counts are read only to step past them, since nothing after the characters is used.
    SegmentReader r;
    r.add(p, n);
    std::uint16_t cch;
    if (shortLen) {
        std::uint8_t c;
        if (!r.byte(c))
            return false;
        cch = c;
    } else if (!r.u16v(cch)) {
        return false;
    }
    std::uint8_t flags;
    if (!r.byte(flags))
        return false;
    std::uint16_t runs = 0;
    std::uint32_t ext = 0;
    if ((flags & 0x08) && !r.u16v(runs))
        return false;
    if ((flags & 0x04) && !r.u32v(ext))
        return false;
    // Characters only from this record: a string that overruns it is cut where it ends.
    const bool high = flags & 1;
    // Each UTF-16 unit goes to appendUtf8 on its own; surrogates are not joined here.
    for (std::size_t i = 0; i < cch; ++i) {
        std::uint16_t ch;
        if (high) {
            if (!r.u16v(ch))
                return !out.empty() || cch == 0;
        } else {
            std::uint8_t b;
            if (!r.byte(b))
                return !out.empty() || cch == 0;
            ch = b;
        }
        appendUtf8(out, ch);
    }
    return true;
}

// If bit 1 is set, the upper 30 bits are a signed integer: 0x192 gives 100. Otherwise they are the
// top 30 bits of a double whose lower 34 bits are zero: 0x3FF00000 gives 1.0. If bit 0 is set, the
// value is then divided by 100, so 0x193 gives 1.0.
double rkValue(std::uint32_t rk)
{
    double v;
    if (rk & 2) {
        v = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, 8);
    }
    if (rk & 1)
        v /= 100.0;
    return v;
}

// Maps a cell's error byte to its error text; any other code gives "#ERR".
const char* errorText(std::uint8_t code)
{
    switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return "#ERR";
    }
}

// The "Workbook" stream of the compound file, or why there is none.
Failure workbookStream(const std::uint8_t* data, std::size_t size, Table& out, std::vector<std::uint8_t>& wb)
{
    // Steps, in order: open the container, refuse it if encryption streams are present, then read
    // "Workbook". If "Workbook" is absent, a "Book" stream marks an older format.
    CompoundFile cf(data, size);
    Failure f{};
    if (!cf.open(f)) {
        // A file starting with "PK" fails the magic check as WrongFormat; the message then names
        // it as a zip archive.
        if (f.kind == ReadError::WrongFormat && size >= 4 && data[0] == 'P' && data[1] == 'K')
            f.detail = "a zip archive, not an Excel 97-2003 workbook";
        return readFailure(out, f.kind, f.detail);
    }
    if (cf.hasStream("EncryptionInfo") || cf.hasStream("EncryptedPackage"))
        return readFailure(out, ReadError::Encrypted, "the workbook is password-protected");
    bool present = false;
    if (!cf.stream("Workbook", wb, f, &present)) {
        if (present)
            return readFailure(out, f.kind, f.detail);
        if (cf.hasStream("Book"))
            return readFailure(out, ReadError::OldFormat, "an Excel 5.0/95 workbook");
        return readFailure(out, ReadError::WrongFormat, "a compound file without a workbook stream");
    }
    return {};
}

// What the global records tell the reader of a sheet.
struct Globals {
    // offset is the position of the sheet's BOF record in the Workbook stream, and type is byte 5
    // of BOUNDSHEET. activeTab indexes sheets.
    struct Sheet {
        std::uint32_t offset;
        std::uint8_t type;
        std::string name;
    };
    StyleTable styles;
    SharedTexts sst;
    std::vector<Sheet> sheets;
    int activeTab = 0;
    bool date1904 = false;
};

// The SST record r and its CONTINUE records (off moves past them).
Failure readSharedTexts(const std::vector<std::uint8_t>& wb, const Record& r, std::size_t& off, Table& out,
                        SharedTexts& sst)
{
    // The SST body holds a total count at 0, a unique count at 4 and strings from 8. A body under
    // 8 bytes leaves the table empty and is not a failure.
    if (r.size < 8)
        return {};
    SegmentReader sr;
    sr.add(r.data + 8, r.size - 8);
    const std::uint32_t unique = u32(r.data + 4);
    Record c;
    // All following CONTINUE records become segments. off moves past them, so the readGlobals loop
    // resumes after them.
    while (recordAt(wb, off, c) && c.id == kContinue) {
        sr.add(c.data, c.size);
        off = c.next;
    }
    // At most unique strings are read, even if more bytes remain.
    for (std::uint32_t i = 0; i < unique; ++i) {
        std::string s;
        if (!readSstString(sr, s))
            break;  // a short table: the strings read so far stay usable
        if (!sst.add(std::move(s)))
            return readFailure(out, ReadError::TooLarge, "too much shared text");
    }
    return {};
}

// The global records from off (past the workbook's BOF) to their EOF.
Failure readGlobals(const std::vector<std::uint8_t>& wb, std::size_t off, Table& out, Globals& g)
{
    // Reads records until EOF; a stream that ends before EOF is Corrupt. FILEPASS stops at once
    // with Encrypted.
    Record r;
    bool sawWindow = false;
    for (;;) {
        if (!recordAt(wb, off, r))
            return readFailure(out, ReadError::Corrupt, "the workbook stream is truncated");
        off = r.next;
        if (r.id == kEof)
            break;
        switch (r.id) {
        case kFilePass:
            return readFailure(out, ReadError::Encrypted, "the workbook is password-protected");
        case kWindow1:
            // Only the first WINDOW1 counts; its active tab index is at offset 10.
            if (!sawWindow && r.size >= 12) {
                g.activeTab = u16(r.data + 10);
                sawWindow = true;
            }
            break;
        case kDateMode:
            // A value of 1 selects the 1904 date system for every number in the sheet.
            if (r.size >= 2)
                g.date1904 = u16(r.data) == 1;
            break;
        case kBoundSheet:
            if (r.size >= 8) {
                // The substream offset is at 0 and the name starts at 6 with an 8-bit length. The
                // result of readRecordString is not checked, so a bad name stays partial or empty.
                Globals::Sheet s{u32(r.data), r.data[5], {}};
                readRecordString(r.data + 6, r.size - 6, true, s.name);
                g.sheets.push_back(std::move(s));
            }
            break;
        case kFormat:
            if (r.size >= 5) {
                std::string code;
                readRecordString(r.data + 2, r.size - 2, false, code);
                // The format id is at 0, and its code follows with a 16-bit length.
                g.styles.addFormat(u16(r.data), std::move(code));
            }
            break;
        case kXf:
            // XF records are registered in the order they appear, with the format index at offset
            // 2. Cells name their style by that order.
            if (r.size >= 4)
                g.styles.addStyle(u16(r.data + 2));
            break;
        case kSst: {
            Failure f = readSharedTexts(wb, r, off, out, g.sst);
            if (f.kind != ReadError::None)
                return f;
            break;
        }
        default:
            break;
        }
    }
    return {};
}

// The cell records of one sheet, put into the table one by one.
class SheetCells {
public:
    // Turns each cell record into a sink call. A FORMULA with a text result is held until the
    // following STRING record.
    SheetCells(Table& out, const ReadOptions& opt, Globals& g) : m_out(out), m_opt(opt), m_g(g), m_sink(out, opt) {}

    // False once the table is full.
    bool record(const Record& r)
    {
        // Cell records start with row at 0, column at 2 and style index at 4.
        const std::uint8_t* d = r.data;
        switch (r.id) {
        case kNumber:
            if (r.size >= 14)
                return number(u16(d), u16(d + 2), f64(d + 6), u16(d + 4));
            break;
        case kRk:
            if (r.size >= 10)
                return number(u16(d), u16(d + 2), rkValue(u32(d + 6)), u16(d + 4));
            break;
        case kMulRk:
            if (r.size >= 6) {
                bool ok = true;
                const int row = u16(d);
                int col = u16(d + 2);
                // The body is (style, RK) pairs of 6 bytes each, ending in 2 bytes that give the
                // last column. For an 18-byte body, pairs at 4 and 10 fit (10 + 8 <= 18) and 16
                // does not, so it yields 2 cells. Reading stops at the first cell the sink
                // refuses.
                for (std::size_t p = 4; p + 6 + 2 <= r.size && ok; p += 6, ++col)
                    ok = number(row, col, rkValue(u32(d + p + 2)), u16(d + p));
                return ok;
            }
            break;
        case kLabelSst:
            if (r.size >= 10) {
                Table::TextId id = 0;
                // The shared string index is at offset 6; an index with no string writes nothing.
                if (m_g.sst.id(u32(d + 6), m_out, id))
                    return m_sink.text(u16(d), u16(d + 2), id, &m_g.styles.forStyle(u16(d + 4)));
            }
            break;
        case kLabel:
            if (r.size >= 9) {
                std::string s;
                readRecordString(d + 6, r.size - 6, false, s);
                return m_sink.text(u16(d), u16(d + 2), s, &m_g.styles.forStyle(u16(d + 4)));
            }
            break;
        case kBoolErr:
            if (r.size >= 8) {
                // Byte 7 marks an error. Byte 6 is then the error code, and otherwise it is the
                // truth value.
                if (d[7])
                    return m_sink.text(u16(d), u16(d + 2), errorText(d[6]));
                return boolean(u16(d), u16(d + 2), d[6] != 0);
            }
            break;
        case kFormula:
            if (r.size >= 14)
                return formula(r);
            break;
        case kString:
            // Only taken after a FORMULA announced a text result; any other STRING record is
            // ignored. The text is written without a style.
            if (m_stringPending) {
                m_stringPending = false;
                std::string s;
                readRecordString(d, r.size, false, s);
                return m_sink.text(m_pendRow, m_pendCol, s);
            }
            break;
        default:
            break;
        }
        return true;
    }

private:
    bool number(int row, int col, double v, int style)
    {
        return m_sink.number(row, col, v, m_g.styles.forStyle(style), m_g.date1904);
    }
    bool boolean(int row, int col, bool t)
    {
        // The value is "True" or "False". Shown text is the localized word, given only when
        // opt.shown is set, and is empty otherwise.
        return m_sink.put(row, col, t ? "True" : "False", m_opt.shown ? (t ? "ИСТИНА" : "ЛОЖЬ") : "");
    }
    // A formula's cached result: a number, or a text, truth value or error kept in the
    // record itself (the text then follows in a STRING record).
    bool formula(const Record& r)
    {
        const std::uint8_t* d = r.data;
        const int row = u16(d), col = u16(d + 2);
        // Bytes 6..13 hold the result. If bytes 12..13 are not 0xFFFF it is a double; otherwise
        // byte 6 gives the kind and byte 8 the value.
        if (u16(d + 12) != 0xFFFF)
            return number(row, col, f64(d + 6), u16(d + 4));
        switch (d[6]) {
        case 0:  // the text follows in a STRING record
            m_stringPending = true;
            m_pendRow = row;
            m_pendCol = col;
            break;
        case 1:
            return boolean(row, col, d[8] != 0);
        case 2:
            return m_sink.text(row, col, errorText(d[8]));
        // Any other kind byte writes nothing for the cell.
        default:
            break;
        }
        return true;
    }

    Table& m_out;
    const ReadOptions& m_opt;
    Globals& m_g;
    CellSink m_sink;
    bool m_stringPending = false;
    // The cell that will take the next STRING record's text.
    int m_pendRow = 0, m_pendCol = 0;
};

// The substream of one sheet from its BOF at off; embedded BOF/EOF blocks (charts) are
// passed over.
Failure readSheet(const std::vector<std::uint8_t>& wb, std::size_t off, Table& out, const ReadOptions& opt,
                  Globals& g)
{
    // The sheet offset comes from BOUNDSHEET and must point at a BOF record.
    Record r;
    if (!recordAt(wb, off, r) || r.id != kBof)
        return readFailure(out, ReadError::Corrupt, "the active sheet is missing");
    off = r.next;
    SheetCells cells(out, opt, g);
    // depth counts nested BOF records. Records inside them are skipped, and the sheet ends at an
    // EOF seen at depth 0.
    int depth = 0;
    for (;;) {
        if (!recordAt(wb, off, r))
            return readFailure(out, ReadError::Corrupt, "the sheet is truncated");
        off = r.next;
        if (r.id == kBof) {
            ++depth;
            continue;
        }
        if (r.id == kEof) {
            if (depth == 0)
                break;
            --depth;
            continue;
        }
        if (depth > 0)
            continue;
        // A false result only means the sink refused a cell, which is reported as TooLarge.
        if (!cells.record(r))
            return readFailure(out, ReadError::TooLarge, "the sheet has too many cells");
    }
    return {};
}

}  // namespace

Failure xlsBody(const std::uint8_t* data, std::size_t size, Table& out, const ReadOptions& opt)
{
    // The table is cleared first, so nothing is kept from an earlier read.
    out.clear();
    if (size == 0)
        return readFailure(out, ReadError::Empty, "the file is empty");
    std::vector<std::uint8_t> wb;
    Failure f = workbookStream(data, size, out, wb);
    if (f.kind != ReadError::None)
        return f;

    Record r;
    if (!recordAt(wb, 0, r) || r.id != kBof || r.size < 4)
        return readFailure(out, ReadError::Corrupt, "the workbook stream does not start with BOF");
    // A BOF version of 0x0600 marks BIFF8; any other version is refused as OldFormat.
    if (u16(r.data) != 0x0600)
        return readFailure(out, ReadError::OldFormat, "a workbook older than Excel 97");

    Globals g;
    f = readGlobals(wb, r.next, out, g);
    if (f.kind != ReadError::None)
        return f;
    if (g.sheets.empty())
        return readFailure(out, ReadError::Corrupt, "the workbook has no sheets");
    // An active tab that is out of range falls back to the first sheet.
    if (g.activeTab < 0 || g.activeTab >= static_cast<int>(g.sheets.size()))
        g.activeTab = 0;
    const Globals::Sheet& sheet = g.sheets[static_cast<std::size_t>(g.activeTab)];

    f = readSheet(wb, sheet.offset, out, opt, g);
    if (f.kind != ReadError::None)
        return f;
    // The sheet name is set only after the cells were read without error.
    out.setSheetName(sheet.name);
    return {};
}

bool readXls(const std::uint8_t* data, std::size_t size, Table& out, const ReadOptions& opt, std::string* error,
             ReadError* kind)
{
    // runReader receives the work as a lambda that captures the arguments by reference.
    return runReader(out, error, kind, [&] { return xlsBody(data, size, out, opt); });
}

}  // namespace zsheet
