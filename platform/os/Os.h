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

}  // namespace zos
