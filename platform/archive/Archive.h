#pragma once
// Archives read in-process with libarchive: ZIP, RAR (4 and 5), 7z and tar (plain, gzip,
// bzip2, xz). No Qt here.
//
//   zarc::ExtractReport report;
//   std::string error;
//   if (!zarc::extractFlat("/in/price.zip", "/in", zarc::Limits(), &report, &error)) ...
//
// extractFlat unpacks the way a price list arrives: every file lands directly in the
// destination folder under its bare file name (the folders stored in the archive are
// dropped) and replaces a file of that name; two entries of one bare name in different
// stored folders ("a/price.txt", "b/price.txt") both land, the later as "price (2).txt".
// Entries that could do harm are refused and
// named in the report: a name that would leave the folder (a ".." part, an absolute path,
// a drive letter), a symbolic or hard link, a device, pipe or socket, an encrypted entry.
// Everything is unpacked into a private folder inside the destination first and moved into
// place only when the whole archive was read without error and within the limits, so a
// damaged archive or an archive bomb leaves the destination as it was.

#include <cstdint>
#include <string>
#include <vector>

namespace zarc {

// What unpacking may cost. Sizes count the bytes actually unpacked, not what the
// archive's headers claim.
struct Limits {
    std::uint64_t maxTotalBytes = 1024ull * 1024 * 1024;  // all entries together
    std::uint64_t maxEntries = 10000;                     // entries of any kind, folders included
};

// What earlier archives of the same run have cost already (archives that came out of
// archives, or several archives in a row): the limits hold for the sum. extractFlat adds
// what an archive unpacked whole cost; one it refused adds nothing.
struct Usage {
    std::uint64_t bytes = 0;
    std::uint64_t entries = 0;
};

// Why an entry was left out.
enum class Refusal {
    UnsafeName,  // empty, absolute, a drive letter or a ".." part
    Link,        // symbolic or hard link
    Special,     // device, pipe, socket
    Encrypted,
    Unreadable,  // the entry's data could not be read (damaged, unsupported method)
    Unwritable,  // the file could not be written or moved into place
};

struct RefusedEntry {
    std::string name;    // as stored in the archive
    Refusal why;
    std::string detail;  // libarchive's or the system's text, may be empty
};

struct ExtractReport {
    std::vector<std::string> extracted;  // bare file names written into the destination, in order
    std::vector<RefusedEntry> refused;   // entries left out
    // Hidden files (a bare name starting with "."; "__MACOSX/._a.xlsx", ".DS_Store") are not
    // written: they are no price lists, and they could overwrite the caller's own hidden files.
    std::vector<std::string> skipped;
    bool limitHit = false;  // the archive was larger than the limits allow; nothing was written
    // True when every entry of the archive was unpacked (nothing refused, no limit, no error).
    bool complete() const { return refused.empty() && !limitHit; }
};

// True for the names extractFlat reads: .zip, .rar, .7z, .tar, .tar.gz, .tgz, .tar.bz2,
// .tbz2, .tar.xz, .txz (letter case ignored).
bool isArchiveName(const std::string& fileName);

// The bare file name an entry lands under, or false when the stored name
// is refused (empty, absolute, with a drive letter, or with a ".." part). Both "/" and "\"
// separate folders.
bool safeBareName(const std::string& storedName, std::string* bareName);

// Unpacks archivePath into destFolder (see above). True when the archive could be read to
// its end within the limits, even when some entries were refused (report->refused); false
// with the reason in *error when it could not be opened or read, is not one of the formats
// above, or exceeds the limits (report->limitHit). Nothing is written to destFolder on
// false. With `used`, the limits count from what it holds, and it grows on true.
bool extractFlat(const std::string& archivePath, const std::string& destFolder, const Limits& limits,
                 ExtractReport* report, std::string* error, Usage* used = nullptr);

}  // namespace zarc
