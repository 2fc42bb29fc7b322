/*
 * Rewrites a statement's text in one left-to-right pass. String literals, q'...' literals and
 * comments are copied as they stand. Each ":name" outside them becomes "?" and its upper-cased
 * name is appended to names, so the names follow the order of the placeholders. Before the pass,
 * the first five words settle two cases: a CREATE, ALTER or RECREATE of a module comes back
 * unchanged, and EXECUTE BLOCK stops substituting at the first whole-word AS.
 */
#include "platform/fb/SqlParams.h"

#include <QRegularExpression>

namespace zfb {
namespace {

// A name must start with a letter or underscore, so ":1" or ": x" is not a parameter; later
// characters may also be digits or '$'.
bool isIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// The first words of the text, comments skipped, upper-cased.
QStringList leadingWords(const QString& sql, int count)
{
    QStringList words;
    int i = 0;
    const int n = int(sql.size());
    while (i < n && words.size() < count) {
        const QChar c = sql.at(i);
        if (c.isSpace()) { ++i; continue; }
        if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            while (i < n && sql.at(i) != QLatin1Char('\n')) ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const int end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            continue;
        }
        // Any other character ends the scan, so "(SELECT ..." gives no words at all.
        if (!isIdentChar(c)) break;
        int j = i;
        while (j < n && isIdentChar(sql.at(j))) ++j;
        words << sql.mid(i, j - i).toUpper();
        i = j;
    }
    return words;
}

// The alternative string literal q'<d>...<d>' starting at i (the closing delimiter pairs
// with an opening bracket, else repeats it): the position after its closing quote (the end
// of the text when it never closes), or i when none starts there.
int alternativeLiteralEnd(const QString& sql, int i)
{
    const int n = int(sql.size());
    // There must be at least one character after q', and q must not end an identifier, so the "q'"
    // in "xq'a'" is not taken as a literal.
    if (i + 2 >= n || (sql.at(i) != QLatin1Char('q') && sql.at(i) != QLatin1Char('Q'))
        || sql.at(i + 1) != QLatin1Char('\'') || (i > 0 && isIdentChar(sql.at(i - 1))))
        return i;
    const QChar open = sql.at(i + 2);
    if (open.isSpace() || open == QLatin1Char('\''))
        return i;
    static const QString opening = QStringLiteral("([{<"), closing = QStringLiteral(")]}>");
    const int pair = int(opening.indexOf(open));
    const QChar close = pair >= 0 ? closing.at(pair) : open;
    // The scan looks for the closing delimiter followed by a quote. For "q'{a}'" at i = 0, open is
    // '{' and close is '}'. It finds '}' at 4 with a quote at 5 and returns 6.
    for (int j = i + 3; j + 1 < n; ++j)
        if (sql.at(j) == close && sql.at(j + 1) == QLatin1Char('\''))
            return j + 2;
    return n;
}

}  // namespace

ParsedSql parseNamedParams(const QString& sql)
{
    ParsedSql out;
    const QStringList words = leadingWords(sql, 5);
    // Module definitions: every colon belongs to the body.
    static const QStringList modules = {QStringLiteral("PROCEDURE"), QStringLiteral("TRIGGER"),
                                        QStringLiteral("FUNCTION"), QStringLiteral("PACKAGE")};
    // Only five words are checked, which reaches "PACKAGE" in "CREATE OR ALTER PACKAGE BODY".
    // Colons in such text are left alone.
    if (!words.isEmpty() && (words[0] == QLatin1String("CREATE") || words[0] == QLatin1String("ALTER")
                             || words[0] == QLatin1String("RECREATE"))) {
        for (const QString& w : words)
            if (modules.contains(w)) {
                out.sql = sql;
                return out;
            }
    }
    // EXECUTE BLOCK: parameters only in the header, before the first AS.
    const bool block = words.size() >= 2 && words[0] == QLatin1String("EXECUTE") && words[1] == QLatin1String("BLOCK");

    out.sql.reserve(sql.size());
    const int n = int(sql.size());
    int i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        // This check runs before the plain quote case, because otherwise the quote in "q'" would
        // be read as an ordinary literal.
        const int quoted = alternativeLiteralEnd(sql, i);
        if (quoted > i) {
            out.sql += sql.mid(i, quoted - i);
            i = quoted;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int j = i + 1;
            while (j < n) {
                if (sql.at(j) == c) {
                    // A doubled quote is an escaped quote inside the literal. With no closing
                    // quote, j ends at n: the min keeps the copy in range, and i = n + 1 ends the
                    // loop.
                    if (j + 1 < n && sql.at(j + 1) == c) { j += 2; continue; }
                    break;
                }
                ++j;
            }
            out.sql += sql.mid(i, std::min(j + 1, n) - i);
            i = j + 1;
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            int j = sql.indexOf(QLatin1Char('\n'), i);
            if (j < 0) j = n;
            out.sql += sql.mid(i, j - i);
            i = j;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            int j = sql.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out.sql += sql.mid(i, j - i);
            i = j;
            continue;
        }
        // In a block, each whole identifier is copied at once, so "CLASS" or "ASC" is never
        // mistaken for AS.
        if (block && isIdentStart(c) && (i == 0 || !isIdentChar(sql.at(i - 1)))) {
            int j = i;
            while (j < n && isIdentChar(sql.at(j))) ++j;
            if (sql.mid(i, j - i).compare(QLatin1String("AS"), Qt::CaseInsensitive) == 0) {
                out.sql += sql.mid(i);  // the body keeps its colons
                return out;
            }
            out.sql += sql.mid(i, j - i);
            i = j;
            continue;
        }
        // The colon must not follow an identifier character, so "a:b" stays as it is. For example,
        // "id = :id OR p = :id" gives "id = ? OR p = ?" with names ID, ID.
        if (c == QLatin1Char(':') && i + 1 < n && isIdentStart(sql.at(i + 1))
            && (i == 0 || !isIdentChar(sql.at(i - 1)))) {
            int j = i + 1;
            while (j < n && isIdentChar(sql.at(j))) ++j;
            out.names << sql.mid(i + 1, j - i - 1).toUpper();
            out.sql += QLatin1Char('?');
            i = j;
            continue;
        }
        out.sql += c;
        ++i;
    }
    return out;
}

}  // namespace zfb
