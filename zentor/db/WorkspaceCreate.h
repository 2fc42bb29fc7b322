#pragma once
// A new, empty workspace database: the file is created (dialect 1, WIN1251, page size 8192)
// and the four structure scripts of the SQL folder are applied with the block rules of the
// schema upgrade (a generator per table, objects created only when missing), followed by
// the view, generators and rows every workspace starts with.

#include "platform/fb/Database.h"

#include <QString>

#include <functional>

namespace zdb {

using LogSink = std::function<void(const QString&)>;

// Applies the scripts of sqlFolder to an open database with the structure check's script
// steps (idempotent: what exists is kept). Every object is tried; false when any of them
// failed (the failures are in the log).
bool applyStructureScripts(zfb::Database& db, const QString& sqlFolder, const LogSink& log);
// The structure check's built-in columns, fixes, view and generators, then the rows with
// id 1 the programs rely on (idempotent).
bool addStartingRows(zfb::Database& db, const LogSink& log);

// Creates the file and its structure. Refuses an existing file and any symbolic link (also
// one that points nowhere), and a folder that lacks one of the scripts. A creation that
// fails after the file was made removes the file again, so that a retry is not refused; a
// database on a server cannot be removed from here, the error then says it is left. The
// connection settings give user and password (embedded: the user only) and the path (a
// file or "host:path").
bool createWorkspace(const zfb::ConnectParams& params, const QString& sqlFolder, const LogSink& log,
                     QString* error = nullptr);

}  // namespace zdb
