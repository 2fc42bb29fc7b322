#pragma once
// Small archives made by the tests themselves: ZIP, 7z and tar.gz with libarchive's writer,
// and RAR 4 and 5 by hand (no packaged tool writes RAR), stored (uncompressed) entries only.
//
//   QByteArray zip = ztest::writeArchive("zip", {{"sub/a.xlsx", bytes}, ztest::link("l.xlsx", "/etc/passwd")});
//   QByteArray rar = ztest::rar4Stored({{"sub/a.xls", bytes}});

#include <QByteArray>
#include <QList>
#include <QString>

#include <archive.h>
#include <archive_entry.h>

#include <sys/stat.h>

#include <locale.h>

#include <cstdint>

namespace ztest {

struct ArchiveItem {
    QString name;
    QByteArray data;
    unsigned mode = AE_IFREG | 0644;  // AE_IFDIR, AE_IFLNK (data is the target), AE_IFCHR...
};

inline ArchiveItem link(const QString& name, const QByteArray& target) { return {name, target, AE_IFLNK | 0777}; }

// format: "zip", "7z" or "tar.gz". options: libarchive writer options ("hdrcharset=CP866",
// "zip:encryption=zipcrypt"). Empty on failure.
inline QByteArray writeArchive(const char* format, const QList<ArchiveItem>& items, const char* options = nullptr,
                               const char* passphrase = nullptr)
{
    QByteArray out;
    // Name conversions (hdrcharset) go through the thread's locale.
    const locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    const locale_t old = uselocale(utf8);
    archive* a = archive_write_new();
    const QByteArray f(format);
    if (f == "zip")
        archive_write_set_format_zip(a);
    else if (f == "7z")
        archive_write_set_format_7zip(a);
    else {
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_gzip(a);
    }
    bool ok = true;
    if (options && archive_write_set_options(a, options) != ARCHIVE_OK)
        ok = false;
    if (passphrase)
        archive_write_set_passphrase(a, passphrase);
    auto writer = [](archive*, void* data, const void* buffer, size_t length) -> la_ssize_t {
        static_cast<QByteArray*>(data)->append(static_cast<const char*>(buffer), qsizetype(length));
        return la_ssize_t(length);
    };
    archive_write_set_bytes_in_last_block(a, 1);
    if (ok && archive_write_open(a, &out, nullptr, writer, nullptr) == ARCHIVE_OK) {
        for (const ArchiveItem& item : items) {
            archive_entry* e = archive_entry_new();
            archive_entry_set_pathname_utf8(e, item.name.toUtf8().constData());
            archive_entry_set_mode(e, item.mode);
            archive_entry_set_mtime(e, 1700000000, 0);
            const bool isLink = (item.mode & AE_IFMT) == AE_IFLNK;
            if (isLink)
                archive_entry_set_symlink(e, item.data.constData());
            const bool hasData = (item.mode & AE_IFMT) == AE_IFREG;
            archive_entry_set_size(e, hasData ? item.data.size() : 0);
            if (archive_write_header(a, e) != ARCHIVE_OK)
                ok = false;
            if (ok && hasData && !item.data.isEmpty() &&
                archive_write_data(a, item.data.constData(), size_t(item.data.size())) != item.data.size())
                ok = false;
            archive_entry_free(e);
        }
        if (archive_write_close(a) != ARCHIVE_OK)
            ok = false;
    } else {
        ok = false;
    }
    archive_write_free(a);
    uselocale(old);
    freelocale(utf8);
    return ok ? out : QByteArray();
}

inline std::uint32_t crc32Of(const QByteArray& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        crc ^= std::uint8_t(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A RAR 4 archive (format 2.9) of stored entries made on a Unix host: the marker block, the
// main header, one file header with its data per item, the end block. Every header carries
// the low 16 bits of the CRC-32 of its bytes after the CRC field; names are ASCII.
inline QByteArray rar4Stored(const QList<ArchiveItem>& items)
{
    auto le = [](QByteArray& b, std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    auto block = [&](const QByteArray& body) {  // body from HEAD_TYPE on
        QByteArray b;
        le(b, crc32Of(body) & 0xFFFF, 2);
        return b + body;
    };
    QByteArray rar("Rar!\x1A\x07\x00", 7);
    QByteArray main;
    le(main, 0x73, 1);
    le(main, 0, 2);
    le(main, 13, 2);
    le(main, 0, 6);
    rar += block(main);
    for (const ArchiveItem& item : items) {
        const QByteArray name = item.name.toLatin1();
        const bool dir = (item.mode & AE_IFMT) == AE_IFDIR;
        QByteArray h;
        le(h, 0x74, 1);
        le(h, 0x8000 | (dir ? 0x00E0 : 0), 2);  // LONG_BLOCK; the dictionary bits mark a folder
        le(h, 32 + std::uint64_t(name.size()), 2);
        le(h, std::uint64_t(item.data.size()), 4);  // packed size
        le(h, std::uint64_t(item.data.size()), 4);  // unpacked size
        le(h, 3, 1);                                 // host OS: Unix
        le(h, crc32Of(item.data), 4);
        le(h, (44u << 25) | (1u << 21) | (1u << 16), 4);  // 2024-01-01 00:00 (DOS time)
        le(h, 29, 1);                                     // version needed
        le(h, 0x30, 1);                                   // method: store
        le(h, std::uint64_t(name.size()), 2);
        le(h, item.mode, 4);  // Unix mode bits
        rar += block(h + name) + item.data;
    }
    QByteArray end;
    le(end, 0x7B, 1);
    le(end, 0x4000, 2);
    le(end, 7, 2);
    rar += block(end);
    return rar;
}

// A RAR 5 archive of stored entries made on a Unix host: the signature, the main archive
// header, one file header with its data per item, the end of archive header. Every header is
// its CRC-32, its size and its fields, numbers as variable-length integers (7 bits a byte,
// low first); names are UTF-8.
inline QByteArray rar5Stored(const QList<ArchiveItem>& items)
{
    auto vint = [](QByteArray& b, std::uint64_t v) {
        do {
            std::uint8_t byte = v & 0x7F;
            v >>= 7;
            if (v)
                byte |= 0x80;
            b.append(char(byte));
        } while (v);
    };
    auto u32 = [](QByteArray& b, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    auto header = [&](const QByteArray& body) {  // body from the header type on
        QByteArray sized;
        vint(sized, std::uint64_t(body.size()));
        sized += body;
        QByteArray b;
        u32(b, crc32Of(sized));
        return b + sized;
    };
    QByteArray rar("Rar!\x1A\x07\x01\x00", 8);
    QByteArray main;
    vint(main, 1);  // main archive header
    vint(main, 0);  // header flags
    vint(main, 0);  // archive flags
    rar += header(main);
    for (const ArchiveItem& item : items) {
        const QByteArray name = item.name.toUtf8();
        const bool dir = (item.mode & AE_IFMT) == AE_IFDIR;
        QByteArray h;
        vint(h, 2);                                // file header
        vint(h, 0x0002);                           // a data area follows
        vint(h, std::uint64_t(item.data.size()));  // its size
        vint(h, (dir ? 0x0001 : 0) | 0x0004);      // folder; CRC-32 present
        vint(h, std::uint64_t(item.data.size()));  // unpacked size
        vint(h, item.mode);                        // Unix mode bits
        u32(h, crc32Of(item.data));
        vint(h, 0);  // compression: version 0, method store
        vint(h, 1);  // host OS: Unix
        vint(h, std::uint64_t(name.size()));
        h += name;
        rar += header(h) + item.data;
    }
    QByteArray end;
    vint(end, 5);  // end of archive
    vint(end, 0);
    vint(end, 0);
    rar += header(end);
    return rar;
}

}  // namespace ztest
