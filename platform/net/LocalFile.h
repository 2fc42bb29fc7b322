#pragma once
// Writing a received file so that the target is either the old file or the complete new one,
// and the names such files get.

#include "platform/net/Net.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace znet {

// Writes bytes to a temporary file in the folder of path (a short name of its own, so
// that any name the folder allows can be written) and renames it over path: an existing
// file is replaced only when the new one is complete.
bool writeFileReplacing(const std::string& path, const std::string& bytes, std::string* error);

// Reads a whole file.
bool readWholeFile(const std::string& path, std::string* bytes, std::string* error);

// True when path is a regular file that can be opened for reading.
bool checkReadable(const std::string& path, std::string* error);

// The longest file name (in bytes) the file system of folder takes; 255 when it does not say.
std::size_t maxFileNameBytes(const std::string& folder);

// A UTF-8 file name cut to at most maxBytes bytes, keeping its extension (from the last
// dot, when it is at most 16 bytes long) and never splitting a character.
std::string fitFileName(std::string_view name, std::size_t maxBytes);

// The n-th variant of a name for a file that must not replace another one:
// "price.xls", 2 -> "price (2).xls"; the stem is cut so that the result fits maxBytes.
std::string numberedFileName(std::string_view name, int n, std::size_t maxBytes);

// The bare file name carried by a mail or a URL: the part after the last "/" or "\",
// without control characters and surrounding blanks. "", "." and ".." come back empty.
std::string bareFileName(const std::string& name);

}  // namespace znet
