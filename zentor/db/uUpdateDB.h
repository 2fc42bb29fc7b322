#pragma once
// The schema upgrade of the workspace: adding a missing column.

#include "common/Feedback.h"
#include "platform/fb/Database.h"

#include <QString>

// Adds column to table with the given type ("VARCHAR(12)", "SMALLINT DEFAULT 1") when the
// table has no such column, commits retaining and logs "Add field-" + column + " to table-" +
// table. False when the column exists already, and on failure, which is logged with a box
// (and, when failed is given, reported there).
bool fAddField(const QString& table, const QString& column, const QString& type, zfb::Transaction& tr,
               zentor::Feedback* memo, bool* failed = nullptr);

// True when the table has a user column of that name.
bool fFieldExists(const QString& table, const QString& column, zfb::Transaction& tr);
