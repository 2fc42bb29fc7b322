#pragma once
// What the operating system tells about the running program and the machine.

#include <QString>

namespace zos {

// The program folder: the folder of the running executable, or $ZENTOR_HOME when set.
// Settings, Log/, lang/, sql/ and blanks/ live there. Ends without a separator.
QString programFolder();

// The base name of the module (executable or shared library) that contains `address`:
// file name without folder and extension; a shared library's "lib" prefix is dropped,
// so libcatalog.so gives "catalog".
QString moduleBaseName(const void* address);

// The machine's network name, empty when it cannot be read.
QString hostName();

// Opens a file or an address with the desktop's handler (xdg-open); false when none could start.
bool openWithDesktop(const QString& pathOrUrl);

// Names the system's zone file in TZ once for the whole process, unless TZ is set already.
// Without TZ, glibc re-reads the zone file for each local time conversion (about 7 us per
// date read from the database); naming it makes that a table lookup. The zone stays the
// system's. A program calls it first thing in main(), before any thread starts: it changes
// the environment, so a library loaded by a host never calls it.
void pinLocalZone();

}  // namespace zos
