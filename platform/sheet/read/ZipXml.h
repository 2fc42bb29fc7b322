#pragma once
// A zip archive in memory (libzip) whose XML parts are fed to an expat parser as they
// are inflated: the parts of a workbook are never held whole.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct zip;
typedef struct zip zip_t;

namespace zsheet {

bool zipHasEntry(const std::uint8_t* data, std::size_t size, const char* name);

// Receives the elements of one XML part. Names come without their namespace prefix.
class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    virtual void start(std::string_view name, const char** attrs) = 0;
    virtual void end(std::string_view name) = 0;
    virtual void text(std::string_view) {}
    // Set to stop the parse early (the part is then taken as read).
    bool stop = false;
    // Set with a message to fail the parse.
    std::string failure;
};

// The value of an attribute by local name, or nullptr.
const char* attr(const char** attrs, std::string_view localName);
std::string_view localName(const char* qname);

class ZipPackage {
public:
    ZipPackage() = default;
    ~ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    // False (with a message) when the bytes are no readable zip archive.
    bool open(const std::uint8_t* data, std::size_t size, std::string* error);
    bool has(std::string_view name) const;
    // Parses one part; false with a message when it is missing, broken or too large.
    bool parse(std::string_view name, XmlHandler& handler, std::string* error) const;

private:
    zip_t* m_zip = nullptr;
};

// Resolves a relationship target against the folder of the part that names it
// ("worksheets/sheet1.xml" from "xl/workbook.xml" -> "xl/worksheets/sheet1.xml";
// absolute targets "/xl/..." lose their slash).
std::string resolvePart(std::string_view sourcePart, std::string_view target);

}  // namespace zsheet
