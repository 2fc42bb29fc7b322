/*
 * Local file helpers for the network code: writing a file through a temporary one renamed over it,
 * reading or checking a file, and turning a name from a message or server into a usable file name
 * within the file system's length limit. fitFileName and numberedFileName keep the extension when
 * they shorten a name and cut only on UTF-8 character boundaries.
 */
#include "platform/net/LocalFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace znet {

namespace {

std::string systemError(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

bool writeFileReplacing(const std::string& path, const std::string& bytes, std::string* error)
{
    const size_t slash = path.rfind('/');
    // The temporary file sits in the target's folder so that rename stays within one file system
    // and replaces path in one step.
    std::string pattern = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".zentor-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return fail(error, systemError("cannot create", path));
    const std::string tmp(name.data());

    // mkstemp makes the file private; give it the usual rights of a new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);

    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // The text is built before close and unlink, which may change errno.
            const std::string text = systemError("cannot write", path);
            ::close(fd);
            ::unlink(tmp.c_str());
            return fail(error, text);
        }
        done += static_cast<size_t>(n);
    }
    // close can report a write that failed late, so its result counts as a write error.
    if (::close(fd) != 0) {
        const std::string text = systemError("cannot write", path);
        ::unlink(tmp.c_str());
        return fail(error, text);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const std::string text = systemError("cannot replace", path);
        ::unlink(tmp.c_str());
        return fail(error, text);
    }
    return true;
}

bool readWholeFile(const std::string& path, std::string* bytes, std::string* error)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return fail(error, systemError("cannot open", path));
    // On a read error, bytes may already hold part of the file.
    bytes->clear();
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes->append(buffer, n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        return fail(error, "cannot read " + path);
    return true;
}

bool checkReadable(const std::string& path, std::string* error)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return fail(error, systemError("cannot open", path));
    // stat follows symbolic links. Directories, devices and pipes are refused, and the open below
    // tests the read permission.
    if (!S_ISREG(st.st_mode))
        return fail(error, "not a file: " + path);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return fail(error, systemError("cannot open", path));
    std::fclose(f);
    return true;
}

std::string bareFileName(const std::string& name)
{
    const size_t cut = name.find_last_of("/\\");
    const std::string tail = cut == std::string::npos ? name : name.substr(cut + 1);
    std::string clean;
    clean.reserve(tail.size());
    // Drops control bytes and DEL. For example, "..\dir/ a.txt " keeps the tail " a.txt ", which
    // the trim makes "a.txt". An empty result means the name is unusable.
    for (unsigned char c : tail)
        if (c >= 0x20 && c != 0x7F)
            clean.push_back(static_cast<char>(c));
    const size_t first = clean.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    clean = clean.substr(first, clean.find_last_not_of(' ') - first + 1);
    if (clean == "." || clean == "..")
        return {};
    return clean;
}

std::size_t maxFileNameBytes(const std::string& folder)
{
    const long n = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    // pathconf gives -1 when there is no limit or on error, and 255 is taken then.
    return n > 0 ? static_cast<std::size_t>(n) : 255;
}

namespace {

// The longest prefix of text of at most maxBytes bytes that ends on a character boundary.
std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    std::size_t cut = maxBytes;
    // Steps back over continuation bytes. For "aé" (61 C3 A9) with maxBytes 2, byte 2 is A9, so
    // the cut falls to 1 and gives "a".
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

// The extension with its dot, or empty: after the last dot that is not the first byte.
std::size_t extensionStart(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    // A dot at byte 0 (".profile") or more than 16 bytes from the end is not taken as an
    // extension.
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot > 16)
        return name.size();
    return dot;
}

}  // namespace

std::string fitFileName(std::string_view name, std::size_t maxBytes)
{
    if (name.size() <= maxBytes)
        return std::string(name);
    const std::size_t dot = extensionStart(name);
    const std::string_view extension = name.substr(dot);
    // When the extension alone does not fit, the whole name is cut instead.
    if (extension.size() >= maxBytes)
        return std::string(utf8Prefix(name, maxBytes));
    return std::string(utf8Prefix(name.substr(0, dot), maxBytes - extension.size())) + std::string(extension);
}

std::string numberedFileName(std::string_view name, int n, std::size_t maxBytes)
{
    const std::size_t dot = extensionStart(name);
    // With name "report.pdf" and n 2, the suffix is " (2).pdf" and the result "report (2).pdf".
    // The stem is shortened first so the number survives.
    const std::string suffix = " (" + std::to_string(n) + ")" + std::string(name.substr(dot));
    if (suffix.size() >= maxBytes)
        return fitFileName(std::string(name.substr(0, dot)) + suffix, maxBytes);
    return std::string(utf8Prefix(name.substr(0, dot), maxBytes - suffix.size())) + suffix;
}

}  // namespace znet
