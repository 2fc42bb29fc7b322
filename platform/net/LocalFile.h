#pragma once
// Writing a received file so that the target is either the old file or the complete new one.

#include "platform/net/Net.h"

#include <string>

namespace znet {

// Writes bytes to a temporary file beside path and renames it over path (an existing
// file is replaced only when the new one is complete). False with a File error otherwise.
bool writeFileReplacing(const std::string& path, const std::string& bytes, Error* error);

// Reads a whole file; false with a File error when it cannot.
bool readWholeFile(const std::string& path, std::string* bytes, Error* error);

// True when path is a regular file that can be opened for reading; a File error otherwise.
bool checkReadable(const std::string& path, Error* error);

// The bare file name carried by a mail or a URL: the part after the last "/" or "\",
// without control characters and surrounding blanks. "", "." and ".." come back empty.
std::string bareFileName(const std::string& name);

}  // namespace znet
