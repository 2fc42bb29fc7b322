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

bool writeFileReplacing(const std::string& path, const std::string& bytes, Error* error)
{
    std::string pattern = path + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return fail(error, ErrorKind::File, systemError("cannot create", path));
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
            const std::string text = systemError("cannot write", path);
            ::close(fd);
            ::unlink(tmp.c_str());
            return fail(error, ErrorKind::File, text);
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) {
        const std::string text = systemError("cannot write", path);
        ::unlink(tmp.c_str());
        return fail(error, ErrorKind::File, text);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const std::string text = systemError("cannot replace", path);
        ::unlink(tmp.c_str());
        return fail(error, ErrorKind::File, text);
    }
    return true;
}

bool readWholeFile(const std::string& path, std::string* bytes, Error* error)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return fail(error, ErrorKind::File, systemError("cannot open", path));
    bytes->clear();
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes->append(buffer, n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        return fail(error, ErrorKind::File, "cannot read " + path);
    return true;
}

bool checkReadable(const std::string& path, Error* error)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return fail(error, ErrorKind::File, systemError("cannot open", path));
    if (!S_ISREG(st.st_mode))
        return fail(error, ErrorKind::File, "not a file: " + path);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return fail(error, ErrorKind::File, systemError("cannot open", path));
    std::fclose(f);
    return true;
}

std::string bareFileName(const std::string& name)
{
    const size_t cut = name.find_last_of("/\\");
    const std::string tail = cut == std::string::npos ? name : name.substr(cut + 1);
    std::string clean;
    clean.reserve(tail.size());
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

}  // namespace znet
