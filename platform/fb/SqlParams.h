#pragma once
// Named parameters (":name") of a statement text, turned into the positional "?" the
// server takes. A name may occur more than once. Colons inside string literals (single
// or double quotes: dialect 1 writes literals in double quotes), comments, and the bodies
// of procedures, triggers and blocks are left alone.

#include <QString>
#include <QStringList>

namespace zfb {

struct ParsedSql {
    QString sql;          // the text with every parameter replaced by "?"
    QStringList names;    // upper-cased parameter name per position, in order
};

ParsedSql parseNamedParams(const QString& sql);

}  // namespace zfb
