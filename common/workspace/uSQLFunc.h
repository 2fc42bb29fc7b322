#pragma once
// Record helpers: one statement run with its log lines, the next key of a generator, and the
// log line of the price desk's routines (log file, log pane, box).
//
// The helpers never raise: they log and return false, and the caller decides whether to go on.

#include "common/Feedback.h"
#include "platform/fb/Query.h"

#include <QString>

// Writes the line into the log file and, when memo is given, into its log pane; with box
// also shows it. Never throws. Never pass a password.
void pLogLine(zentor::Feedback* memo, const QString& line, bool box = false);

// Runs sql on the statement. log != 0: logs "uSQLFunc.fExecSQLNew-" + sql first; log == 1 also
// logs the number of rows changed ("UDATES-n lines") when there were any. commit: commit
// retaining afterwards. A non-empty message is logged as "SUCCESS-" + message.
bool fExecSQLNew(const QString& message, const QString& sql, zfb::Query& statement, bool commit, int log,
                 zentor::Feedback* memo);
// The same with two values bound as text to the first and second parameter, by position.
bool fExecSQLTwo(const QString& message, const QString& sql, const QString& value1, bool commit, int log,
                 zentor::Feedback* memo, zfb::Query& statement, const QString& value2);

// The shared executor of the repair work: runs one statement, commits retaining, logs
// "SUCCESS-" + message when a message is given; on an error logs "ERROR uRepairs.fExecSQL-"
// + sql + the error and returns false.
bool fExecSQL(const QString& message, const QString& sql, zfb::Query& statement, zentor::Feedback* memo);
// The same on a statement of its own in the transaction. The statement takes no parameters:
// it must be a fixed text of the code.
bool fExecSQL(const QString& message, const QString& sql, zfb::Transaction& tr, zentor::Feedback& fb);

// The next key of a generator by name: zws::fNextGenValue (common/workspace/uRecordMerge.h).
