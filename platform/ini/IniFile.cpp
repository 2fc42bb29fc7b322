/*
 * Holds an INI file as its list of text lines plus a section and key index rebuilt from them after
 * every change. Because writes edit single lines, comments, blank lines, unknown lines and key
 * spelling survive a round trip. Reads find the first section and first key of a name through
 * trimmed, case-folded names. Saving writes the lines as UTF-8, each followed by a newline.
 */
#include "platform/ini/IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace zini {

static QString fold(const QString& s) { return s.trimmed().toCaseFolded(); }

QString decodeText(const QByteArray& bytes)
{
    QByteArray data = bytes;
    // The byte-order mark is dropped; otherwise a first line "[x]" would not start with '['.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    // A single invalid UTF-8 sequence sends the whole text through CP1251 instead.
    if (!utf8.hasError())
        return text;
    QStringDecoder cp1251("windows-1251");
    return cp1251.decode(data);
}

bool readLines(const QString& path, QStringList* lines, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    QString text = decodeText(f.readAll());
    // CRLF is replaced before lone CR, so "a\r\nb" gives two lines, not three.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    *lines = text.split(QLatin1Char('\n'));
    // A final line break leaves an empty string after the split. Dropping it stops saveAs, which
    // ends every line with a newline, from adding a blank line on each round trip.
    if (!lines->isEmpty() && lines->last().isEmpty())
        lines->removeLast();
    return true;
}

IniFile::IniFile(const QString& path) { load(path); }

bool IniFile::load(const QString& path, QString* error)
{
    m_path = path;
    m_lines.clear();
    m_loaded = false;
    // A missing file is no error: the lines stay empty and loadedFromFile is false. A read failure
    // returns false with the index rebuilt over no lines.
    if (QFile::exists(path)) {
        if (!readLines(path, &m_lines, error)) {
            rebuild();
            return false;
        }
        m_loaded = true;
    }
    rebuild();
    return true;
}

void IniFile::rebuild()
{
    m_sections.clear();
    m_sectionIndex.clear();
    Section* current = nullptr;
    for (int i = 0; i < m_lines.size(); ++i) {
        const QString line = m_lines.at(i).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            int close = line.indexOf(QLatin1Char(']'));
            // A header without ']' takes the rest of the line as its name; "[]" gives an empty
            // name.
            QString name = (close > 0 ? line.mid(1, close - 1) : line.mid(1)).trimmed();
            m_sections.append(Section{name, i, i, {}, {}});
            current = &m_sections.last();
            m_sectionIndex.insert(fold(name), int(m_sections.size() - 1));  // replaced below if not first
            continue;
        }
        // Lines before the first header stay in the lines but belong to no section.
        if (!current)
            continue;
        // lastLine also counts blank and comment lines; writeString steps back over the blanks.
        current->lastLine = i;
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        int eq = line.indexOf(QLatin1Char('='));
        // A line with no '=', or with '=' first and so no key, is not an entry.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString k = fold(key);
        // The first occurrence of a key wins; later duplicates stay as lines but are not indexed.
        if (!current->entries.contains(k)) {
            current->entries.insert(k, Entry{i, line.mid(eq + 1).trimmed()});
            current->keyOrder.append(key);
        }
    }
    // First occurrence of a section name wins.
    m_sectionIndex.clear();
    // Built after the loop, so a repeated section name maps to its first occurrence, and keys
    // found only in later repeats cannot be read.
    for (int s = 0; s < m_sections.size(); ++s) {
        const QString k = fold(m_sections[s].name);
        if (!m_sectionIndex.contains(k))
            m_sectionIndex.insert(k, s);
    }
}

const IniFile::Section* IniFile::findSection(const QString& section) const
{
    auto it = m_sectionIndex.constFind(fold(section));
    // The pointer goes into m_sections and is valid only until the next rebuild.
    return it == m_sectionIndex.constEnd() ? nullptr : &m_sections.at(it.value());
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    if (const Section* s = findSection(section)) {
        auto it = s->entries.constFind(fold(key));
        if (it != s->entries.constEnd())
            return it->value;
    }
    return def;
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const
{
    const QString v = readString(section, key);
    if (v.isEmpty())
        return def;
    bool ok = false;
    int r = v.toInt(&ok, 10);
    if (ok)
        return r;
    // Decimal is tried first, then "$1F" or "0x1F" as hexadecimal (both 31); anything else gives
    // def.
    if (v.startsWith(QLatin1Char('$')))
        r = v.mid(1).toInt(&ok, 16);
    else if (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        r = v.mid(2).toInt(&ok, 16);
    return ok ? r : def;
}

std::optional<bool> IniFile::parseBool(const QString& value)
{
    const QString v = value.trimmed();
    if (v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    int r = v.toInt(&ok, 10);
    if (!ok && v.startsWith(QLatin1Char('$')))
        r = v.mid(1).toInt(&ok, 16);
    else if (!ok && v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        r = v.mid(2).toInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return r != 0;
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const
{
    return parseBool(readString(section, key)).value_or(def);
}

double IniFile::readFloat(const QString& section, const QString& key, double def) const
{
    QString v = readString(section, key);
    if (v.isEmpty())
        return def;
    // A decimal comma is accepted: "1,5" reads as 1.5.
    v.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    double r = v.toDouble(&ok);
    return ok ? r : def;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    const QString line = key.trimmed() + QLatin1Char('=') + value;
    if (const Section* s = findSection(section)) {
        auto it = s->entries.constFind(fold(key));
        if (it != s->entries.constEnd()) {
            // Keep the key as the file spells it.
            const QString& existing = m_lines.at(it->line);
            // Only the indexed first occurrence is rewritten; later duplicates keep their old
            // values.
            m_lines[it->line] = existing.left(existing.indexOf(QLatin1Char('='))).trimmed() + QLatin1Char('=') + value;
        } else {
            // After the section's last non-blank line.
            int at = s->lastLine;
            // Example: header at 0, key at 1, blank at 2, next header at 3. lastLine is 2, so at
            // steps back to 1 and the key goes in at 2, before the blank.
            while (at > s->headerLine && m_lines.at(at).trimmed().isEmpty())
                --at;
            m_lines.insert(at + 1, line);
        }
    } else {
        m_lines.append(QLatin1Char('[') + section.trimmed() + QLatin1Char(']'));
        m_lines.append(line);
    }
    // Inserting shifts line numbers, so stored indices and Section pointers are stale until this
    // rebuild.
    rebuild();
}

void IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::sectionExists(const QString& section) const { return findSection(section) != nullptr; }

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    const Section* s = findSection(section);
    return s && s->entries.contains(fold(key));
}

QStringList IniFile::sections() const
{
    QStringList r;
    // Only the first occurrence of each folded name is listed.
    for (int s = 0; s < m_sections.size(); ++s)
        if (m_sectionIndex.value(fold(m_sections[s].name)) == s)
            r.append(m_sections[s].name);
    return r;
}

QStringList IniFile::keys(const QString& section) const
{
    const Section* s = findSection(section);
    return s ? s->keyOrder : QStringList();
}

void IniFile::eraseSection(const QString& section)
{
    // Every section of that name goes, with its lines.
    const QString k = fold(section);
    // Working backwards keeps the line numbers of earlier sections valid while later ones are
    // erased. Each section spans from its header to the next header, or to the end of the lines.
    for (int s = int(m_sections.size()) - 1; s >= 0; --s) {
        if (fold(m_sections[s].name) != k)
            continue;
        int end = (s + 1 < m_sections.size()) ? m_sections[s + 1].headerLine : int(m_lines.size());
        m_lines.erase(m_lines.begin() + m_sections[s].headerLine, m_lines.begin() + end);
    }
    rebuild();
}

void IniFile::deleteKey(const QString& section, const QString& key)
{
    if (const Section* s = findSection(section)) {
        auto it = s->entries.constFind(fold(key));
        if (it != s->entries.constEnd()) {
            // Only the first occurrence goes; a later duplicate in the section then becomes the
            // value read.
            m_lines.removeAt(it->line);
            rebuild();
        }
    }
}

bool IniFile::save(QString* error) const { return saveAs(m_path, error); }

bool IniFile::saveAs(const QString& path, QString* error) const
{
    // QSaveFile replaces the target only on commit, so a failed save leaves the old file in place.
    // Lines are written as UTF-8 even when the file was read as CP1251.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    QByteArray out;
    for (const QString& l : m_lines) {
        out += l.toUtf8();
        out += "\n";
    }
    f.write(out);
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

}  // namespace zini
