/*
 * Unpacks an archive flat into one folder with libarchive, under limits on entry count and total
 * bytes that can span several archives through Usage. Each regular file is written into a staging
 * folder inside the destination under the last component of its stored name. Links, special files,
 * encrypted entries, unsafe names and unreadable entries are recorded as refused, and dot-files
 * are recorded as skipped. Staged files are renamed into the destination only after the whole
 * archive has been read, so a fatal error or a hit limit leaves none there; the staging folder is
 * removed on every return.
 */
#include "platform/archive/Archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <locale.h>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace zarc {

namespace {

// libarchive converts names through the thread's locale; in the "C" locale every non-ASCII
// name is lost. UTF-8 for the life of the read.
class Utf8Locale {
public:
    // When C.UTF-8 is unavailable, m_utf8 stays null, the thread keeps its locale and the
    // destructor does nothing.
    Utf8Locale()
    {
        m_utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (m_utf8)
            m_old = uselocale(m_utf8);
    }
    ~Utf8Locale()
    {
        if (m_utf8) {
            uselocale(m_old);
            freelocale(m_utf8);
        }
    }
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

private:
    locale_t m_utf8 = static_cast<locale_t>(nullptr);
    locale_t m_old = static_cast<locale_t>(nullptr);
};

struct ReadCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ReadCloser>;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Strictly longer than the tail, so a name that is only ".zip" is not an archive name.
bool endsWith(const std::string& s, const char* tail)
{
    const size_t n = std::strlen(tail);
    return s.size() > n && s.compare(s.size() - n, n, tail) == 0;
}

std::string archiveText(archive* a)
{
    const char* text = archive_error_string(a);
    return text ? text : "unknown archive error";
}

// The private folder the archive is unpacked into, removed on every path.
class StagingFolder {
public:
    // mkdtemp fills in the XXXXXX and creates the folder; on failure the path stays empty and
    // errno holds the reason extractFlat reports.
    explicit StagingFolder(const std::string& dest)
    {
        std::string pattern = (fs::path(dest) / ".unpack-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~StagingFolder()
    {
        if (!m_path.empty()) {
            std::error_code ec;
            fs::remove_all(m_path, ec);
        }
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

enum class DataOutcome { Written, EntryFailed, ArchiveFailed, LimitHit, WriteFailed };

// Copies the current entry's data into target, counting the bytes against the limit.
DataOutcome copyData(archive* a, const std::string& target, std::uint64_t* total, std::uint64_t maxTotal,
                     std::string* detail)
{
    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(target.c_str(), "wb"));
    if (!out) {
        *detail = std::strerror(errno);
        return DataOutcome::WriteFailed;
    }
    // One 64 KiB buffer per thread, reused across entries and calls.
    static thread_local char buffer[64 * 1024];
    for (;;) {
        const la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            *detail = archiveText(a);
            // ARCHIVE_FATAL means nothing further can be read; any other negative result spoils
            // only this entry.
            return n == ARCHIVE_FATAL ? DataOutcome::ArchiveFailed : DataOutcome::EntryFailed;
        }
        *total += std::uint64_t(n);
        // The total grows before the write, so the chunk that crosses the limit is never written;
        // the partial file goes with the staging folder.
        if (*total > maxTotal)
            return DataOutcome::LimitHit;
        if (std::fwrite(buffer, 1, size_t(n), out.get()) != size_t(n)) {
            *detail = std::strerror(errno);
            return DataOutcome::WriteFailed;
        }
    }
    // release hands the file to fclose so its result is checked: a buffered write that fails only
    // on close still counts as WriteFailed.
    if (std::fclose(out.release()) != 0) {
        *detail = std::strerror(errno);
        return DataOutcome::WriteFailed;
    }
    return DataOutcome::Written;
}

// "name (2).ext", "name (3).ext"... the first that is not in taken.
std::string freeBareName(const std::vector<std::string>& taken, const std::string& bare)
{
    // A leading dot is not an extension. Example: "archive.tar.gz" gives stem "archive.tar" and
    // ext ".gz", so the name tried first is "archive.tar (2).gz".
    const size_t dot = bare.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? bare : bare.substr(0, dot);
    const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : bare.substr(dot);
    for (int n = 2;; ++n) {
        std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
        if (std::find(taken.begin(), taken.end(), candidate) == taken.end())
            return candidate;
    }
}

}  // namespace

bool isArchiveName(const std::string& fileName)
{
    const std::string n = lower(fileName);
    for (const char* tail : {".zip", ".rar", ".7z", ".tar", ".tar.gz", ".tgz", ".tar.bz2", ".tbz2", ".tar.xz", ".txz"})
        if (endsWith(n, tail))
            return true;
    return false;
}

// Keeps the last path component: "docs\\old\\price.txt" gives "price.txt". Absolute paths, drive
// letters, any ".." component, a trailing separator and a final "." are refused; doubled
// separators pass.
bool safeBareName(const std::string& storedName, std::string* bareName)
{
    if (storedName.empty() || storedName[0] == '/' || storedName[0] == '\\')
        return false;
    if (storedName.size() >= 2 && storedName[1] == ':' && std::isalpha(static_cast<unsigned char>(storedName[0])))
        return false;  // "C:..." on the sender's machine
    std::string part, last;
    auto endPart = [&]() {
        if (part == "..")
            return false;
        last = part;
        part.clear();
        return true;
    };
    for (char c : storedName) {
        if (c == '/' || c == '\\') {
            if (!endPart())
                return false;
        } else {
            part += c;
        }
    }
    if (!endPart())
        return false;
    if (last.empty() || last == ".")
        return false;
    *bareName = last;
    return true;
}

bool extractFlat(const std::string& archivePath, const std::string& destFolder, const Limits& limits,
                 ExtractReport* report, std::string* error, Usage* used)
{
    // r is reset so a reused report keeps nothing from an earlier call; without a report, results
    // go to a local copy.
    ExtractReport local;
    ExtractReport& r = report ? *report : local;
    r = ExtractReport();
    auto fail = [&](const std::string& text) {
        if (error)
            *error = text;
        return false;
    };

    // Declared before the archive so the locale outlives every name conversion, since locals are
    // destroyed in reverse order.
    const Utf8Locale utf8;
    ArchivePtr a(archive_read_new());
    if (!a)
        return fail("out of memory");
    // Only the formats suppliers send; in particular no format that reads other files of
    // the machine (mtree) and no "raw" stream.
    archive_read_support_format_zip(a.get());
    archive_read_support_format_rar(a.get());
    archive_read_support_format_rar5(a.get());
    archive_read_support_format_7zip(a.get());
    archive_read_support_format_tar(a.get());
    archive_read_support_filter_gzip(a.get());
    archive_read_support_filter_bzip2(a.get());
    archive_read_support_filter_xz(a.get());
    // ZIP archives from Windows keep names without the UTF-8 flag in the OEM code page.
    archive_read_set_options(a.get(), "zip:hdrcharset=CP866");
    if (archive_read_open_filename(a.get(), archivePath.c_str(), 64 * 1024) != ARCHIVE_OK)
        return fail(archiveText(a.get()));

    // Staging inside destFolder keeps the final rename on the same file system.
    const StagingFolder staging(destFolder);
    if (staging.path().empty())
        return fail(destFolder + ": " + std::strerror(errno));

    // Counting starts from the earlier archives' usage, so the limits hold for all of them
    // together.
    const Usage before = used ? *used : Usage();
    std::uint64_t entries = before.entries, total = before.bytes;
    auto spentText = [&](const std::string& what) {
        return before.entries == 0 && before.bytes == 0 ? what : what + " together with the archives unpacked before";
    };
    for (;;) {
        archive_entry* entry = nullptr;
        const int rc = archive_read_next_header(a.get(), &entry);
        if (rc == ARCHIVE_EOF)
            break;
        // ARCHIVE_RETRY is treated as fatal; a header read that only warns goes on like success.
        if (rc == ARCHIVE_FATAL || rc == ARCHIVE_RETRY || !entry)
            return fail(archiveText(a.get()));
        // Each header counts, folders and refused entries included. Example: with maxEntries 1000
        // and 990 used earlier, the eleventh entry here fails the call.
        if (++entries > limits.maxEntries) {
            r.limitHit = true;
            r.extracted.clear();
            return fail(spentText("more than " + std::to_string(limits.maxEntries) + " entries"));
        }
        const char* stored = archive_entry_pathname(entry);
        const std::string name = stored ? stored : "";
        auto refuse = [&](Refusal why, const std::string& detail = std::string()) {
            r.refused.push_back(RefusedEntry{name, why, detail});
        };
        if (rc == ARCHIVE_FAILED) {
            refuse(Refusal::Unreadable, archiveText(a.get()));
            continue;
        }
        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFDIR)
            continue;  // stored folders are dropped
        std::string bare;
        // The link targets are checked as well as the type, so an entry with a hard link target is
        // refused even when its type reads as regular.
        if (type == AE_IFLNK || archive_entry_symlink(entry) || archive_entry_hardlink(entry)) {
            refuse(Refusal::Link);
            continue;
        }
        if (type != AE_IFREG) {
            refuse(Refusal::Special);
            continue;
        }
        if (archive_entry_is_encrypted(entry)) {
            refuse(Refusal::Encrypted);
            continue;
        }
        if (!safeBareName(name, &bare)) {
            refuse(Refusal::UnsafeName);
            continue;
        }
        // Names starting with a dot are listed as skipped, not as refused.
        if (bare[0] == '.') {
            r.skipped.push_back(name);
            continue;
        }
        // An entry of a bare name an earlier entry took (another stored folder) gets a
        // free one: "price (2).txt".
        if (std::find(r.extracted.begin(), r.extracted.end(), bare) != r.extracted.end())
            bare = freeBareName(r.extracted, bare);
        std::string detail;
        const std::string target = (fs::path(staging.path()) / bare).string();
        switch (copyData(a.get(), target, &total, limits.maxTotalBytes, &detail)) {
        case DataOutcome::Written:
            r.extracted.push_back(bare);
            break;
        // A half-written file is deleted and only this entry is refused; the loop goes on.
        case DataOutcome::EntryFailed:
            std::remove(target.c_str());
            refuse(Refusal::Unreadable, detail);
            break;
        case DataOutcome::WriteFailed:
            std::remove(target.c_str());
            refuse(Refusal::Unwritable, detail);
            break;
        case DataOutcome::ArchiveFailed:
            // Nothing staged will be moved; the staging folder's destructor removes the files.
            r.extracted.clear();
            return fail(detail);
        case DataOutcome::LimitHit:
            r.limitHit = true;
            r.extracted.clear();
            return fail(spentText("more than " + std::to_string(limits.maxTotalBytes) + " bytes unpacked"));
        }
    }

    // The whole archive was read: move what it held into place.
    std::vector<std::string> moved;
    for (const std::string& bare : r.extracted) {
        std::error_code ec;
        // fs::rename replaces a file of the same name already in destFolder; a failed rename turns
        // only that entry into a refusal.
        fs::rename(fs::path(staging.path()) / bare, fs::path(destFolder) / bare, ec);
        if (ec)
            r.refused.push_back(RefusedEntry{bare, Refusal::Unwritable, ec.message()});
        else
            moved.push_back(bare);
    }
    r.extracted = std::move(moved);
    // Usage advances only after a complete read, so a failed call leaves the caller's totals
    // unchanged.
    if (used)
        *used = Usage{total, entries};
    return true;
}

}  // namespace zarc
