/*
 * Reads a zip archive held in memory with libzip and streams a named member, chunk by chunk as it
 * inflates, into an expat parser whose callbacks pass element starts, ends and text to an
 * XmlHandler with namespace prefixes stripped. ZipPackage owns the open archive from open until
 * destruction, and parse can be called for any number of parts, each with its own parser. A
 * handler ends a parse early by setting stop or failure. A C++ exception thrown by a handler is
 * held in ExpatGlue until expat is freed, then thrown again. resolvePart turns relationship
 * targets into the member paths that has and parse take.
 */
#include "platform/sheet/read/ZipXml.h"

#include <expat.h>
#include <zip.h>

#include <exception>
#include <vector>


namespace zsheet {

namespace {
// An XML part may not inflate beyond this (a zip bomb ends here).
constexpr std::uint64_t kMaxPartBytes = 2'000'000'000ULL;

// Opens the bytes as a read-only archive; on failure it returns null and, when error is given,
// stores libzip's message.
zip_t* openZip(const std::uint8_t* data, std::size_t size, std::string* error)
{
    zip_error_t zerr;
    zip_error_init(&zerr);
    // With freep 0 the source never frees the buffer and refers to it without copying, so the
    // caller's bytes must outlive the archive.
    zip_source_t* src = zip_source_buffer_create(data, size, 0, &zerr);
    if (!src) {
        if (error)
            *error = zip_error_strerror(&zerr);
        zip_error_fini(&zerr);
        return nullptr;
    }
    zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &zerr);
    if (!z) {
        if (error)
            *error = std::string("not a readable zip archive: ") + zip_error_strerror(&zerr);
        // The archive takes over the source only when it opens, so after a failed open the source
        // is still ours to free.
        zip_source_free(src);
    }
    zip_error_fini(&zerr);
    return z;
}

// An exception of a handler (memory running out) must not unwind through expat: it is
// kept, the parse stopped, and it is thrown again once the parser is freed.
struct ExpatGlue {
    XmlHandler* handler;
    XML_Parser parser;
    std::exception_ptr thrown;
};

// Runs one handler call for an expat callback. Once an exception is held, every later callback is
// skipped. A new exception is kept and the parser stopped. After a normal return, a set stop flag
// or a failure message also stops it, so XML_ParseBuffer then reports XML_ERROR_ABORTED.
template <class F>
void guarded(ExpatGlue* g, F&& f)
{
    if (g->thrown)
        return;
    try {
        f();
    } catch (...) {
        g->thrown = std::current_exception();
        XML_StopParser(g->parser, XML_FALSE);
        return;
    }
    if (g->handler->stop || !g->handler->failure.empty())
        XML_StopParser(g->parser, XML_FALSE);
}

void XMLCALL onStart(void* ud, const XML_Char* name, const XML_Char** attrs)
{
    auto* g = static_cast<ExpatGlue*>(ud);
    guarded(g, [&] { g->handler->start(localName(name), attrs); });
}

void XMLCALL onEnd(void* ud, const XML_Char* name)
{
    auto* g = static_cast<ExpatGlue*>(ud);
    guarded(g, [&] { g->handler->end(localName(name)); });
}

// Expat may split one run of text over several calls, so a handler's text receives pieces that it
// has to join itself.
void XMLCALL onText(void* ud, const XML_Char* s, int len)
{
    auto* g = static_cast<ExpatGlue*>(ud);
    guarded(g, [&] { g->handler->text(std::string_view(s, static_cast<std::size_t>(len))); });
}

}  // namespace

// Returns what follows the last colon, so "x:row" gives "row", and a name with no colon comes back
// whole; the view points into qname.
std::string_view localName(const char* qname)
{
    const char* local = qname;
    const char* p = qname;
    for (; *p; ++p)
        if (*p == ':')
            local = p + 1;
    return std::string_view(local, static_cast<std::size_t>(p - local));
}

// Expat passes attributes as name, value pairs that end in a null name; the first pair whose local
// name matches wins, and a null array gives nullptr.
const char* attr(const char** attrs, std::string_view name)
{
    for (const char** a = attrs; a && *a; a += 2)
        if (localName(a[0]) == name)
            return a[1];
    return nullptr;
}

// Opens the bytes only to look the name up, case-insensitively, and discards the archive at once;
// bytes that are no zip give false.
bool zipHasEntry(const std::uint8_t* data, std::size_t size, const char* name)
{
    zip_t* z = openZip(data, size, nullptr);
    if (!z)
        return false;
    const bool found = zip_name_locate(z, name, ZIP_FL_NOCASE) >= 0;
    zip_discard(z);
    return found;
}

ZipPackage::~ZipPackage()
{
    if (m_zip)
        zip_discard(m_zip);
}

bool ZipPackage::open(const std::uint8_t* data, std::size_t size, std::string* error)
{
    m_zip = openZip(data, size, error);
    return m_zip != nullptr;
}

bool ZipPackage::has(std::string_view name) const
{
    return m_zip && zip_name_locate(m_zip, std::string(name).c_str(), ZIP_FL_NOCASE) >= 0;
}

// Streams one member through a fresh expat parser. Each round asks expat for a 64 KiB buffer,
// inflates into it and parses what arrived, until zip_fread returns 0. A handler that sets stop
// leaves the result true, while a failure message becomes the error.
bool ZipPackage::parse(std::string_view name, XmlHandler& handler, std::string* error) const
{
    const std::string n(name);
    const zip_int64_t idx = zip_name_locate(m_zip, n.c_str(), ZIP_FL_NOCASE);
    if (idx < 0) {
        *error = "missing part " + n;
        return false;
    }
    zip_file_t* f = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(idx), 0);
    if (!f) {
        *error = "cannot open part " + n + ": " + zip_strerror(m_zip);
        return false;
    }
    XML_Parser p = XML_ParserCreate(nullptr);
    if (!p) {
        zip_fclose(f);
        *error = "out of memory parsing " + n;
        return false;
    }
    ExpatGlue glue{&handler, p, nullptr};
    XML_SetUserData(p, &glue);
    XML_SetElementHandler(p, onStart, onEnd);
    XML_SetCharacterDataHandler(p, onText);
    constexpr int kChunk = 1 << 16;
    std::uint64_t total = 0;
    bool ok = true;
    for (;;) {
        void* buf = XML_GetBuffer(p, kChunk);
        if (!buf) {
            *error = "out of memory parsing " + n;
            ok = false;
            break;
        }
        const zip_int64_t got = zip_fread(f, buf, kChunk);
        if (got < 0) {
            *error = "broken part " + n + ": " + zip_file_strerror(f);
            ok = false;
            break;
        }
        total += static_cast<std::uint64_t>(got);
        // Counts inflated bytes, not stored ones, so a small member that expands past
        // kMaxPartBytes is cut off in the middle of the stream.
        if (total > kMaxPartBytes) {
            *error = "part " + n + " is too large";
            ok = false;
            break;
        }
        // Zero bytes read means the member is exhausted; the empty final call tells expat the
        // document has ended.
        const bool last = got == 0;
        if (XML_ParseBuffer(p, static_cast<int>(got), last) == XML_STATUS_ERROR) {
            // Aborted means guarded stopped the parser: a failure message fails the parse, while
            // stop or a held exception ends it without an error here.
            if (XML_GetErrorCode(p) == XML_ERROR_ABORTED) {
                if (!handler.failure.empty()) {
                    *error = handler.failure;
                    ok = false;
                }
                break;
            }
            *error = "broken XML in " + n + ": " + XML_ErrorString(XML_GetErrorCode(p)) + " at line " +
                     std::to_string(XML_GetCurrentLineNumber(p));
            ok = false;
            break;
        }
        if (handler.stop || !handler.failure.empty()) {
            if (!handler.failure.empty()) {
                *error = handler.failure;
                ok = false;
            }
            break;
        }
        if (last)
            break;
    }
    // The parser and the file are released before a held exception is thrown again.
    XML_ParserFree(p);
    zip_fclose(f);
    if (glue.thrown)
        std::rethrow_exception(glue.thrown);
    return ok;
}

// Splits the folder of sourcePart, then the target, into segments, skipping empty and "." ones and
// letting ".." drop the last kept segment (never below the root). From "xl/worksheets/sheet1.xml",
// the target "../drawings/d1.xml" gives "xl/drawings/d1.xml".
std::string resolvePart(std::string_view sourcePart, std::string_view target)
{
    std::vector<std::string> parts;
    auto push = [&](std::string_view path) {
        std::size_t start = 0;
        // The <= lets the text after the last slash, or a path with no slash at all, form the
        // final segment.
        while (start <= path.size()) {
            std::size_t slash = path.find('/', start);
            if (slash == std::string_view::npos)
                slash = path.size();
            const std::string_view seg = path.substr(start, slash - start);
            if (seg == "..") {
                if (!parts.empty())
                    parts.pop_back();
            } else if (!seg.empty() && seg != ".") {
                parts.emplace_back(seg);
            }
            start = slash + 1;
        }
    };
    if (!target.empty() && target[0] == '/') {
        push(target.substr(1));
    } else {
        const std::size_t slash = sourcePart.rfind('/');
        if (slash != std::string_view::npos)
            push(sourcePart.substr(0, slash));
        push(target);
    }
    std::string out;
    for (const std::string& s : parts) {
        if (!out.empty())
            out.push_back('/');
        out += s;
    }
    return out;
}

}  // namespace zsheet
