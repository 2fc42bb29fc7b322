#pragma once
// Settings files in the Windows INI form the program has always used:
// section and key names compared without regard to case, the first occurrence wins,
// blanks around names and values are dropped, values are kept verbatim (no quoting,
// no escaping). Files are written as UTF-8; reading also accepts CP1251 files
// written by older hosts. Lines the reader does not understand are kept as they are.

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace zini {

// Decodes file bytes: UTF-8 (with or without BOM) when the bytes are valid UTF-8, else CP1251.
QString decodeText(const QByteArray& bytes);
// Reads a text file into lines (CRLF, LF or CR ends); false with an error text when it cannot be read.
bool readLines(const QString& path, QStringList* lines, QString* error = nullptr);

class IniFile {
public:
    IniFile() = default;
    // Loads the file when it exists; a missing file is an empty settings file.
    explicit IniFile(const QString& path);

    bool load(const QString& path, QString* error = nullptr);
    // Writes the lines back to the file the settings came from (or to another path).
    bool save(QString* error = nullptr) const;
    bool saveAs(const QString& path, QString* error = nullptr) const;
    const QString& path() const { return m_path; }
    bool loadedFromFile() const { return m_loaded; }

    QString readString(const QString& section, const QString& key, const QString& def = QString()) const;
    int readInteger(const QString& section, const QString& key, int def = 0) const;
    // A flag is a whole number (0 no, any other yes; $hex and 0x hex too) or true/false in
    // any letter case; anything else is not a flag and gives the default.
    bool readBool(const QString& section, const QString& key, bool def = false) const;
    static std::optional<bool> parseBool(const QString& value);
    double readFloat(const QString& section, const QString& key, double def = 0.0) const;

    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    QStringList sections() const;                        // in file order, first spelling
    QStringList keys(const QString& section) const;      // in file order, duplicates dropped
    void eraseSection(const QString& section);
    void deleteKey(const QString& section, const QString& key);

    const QStringList& lines() const { return m_lines; }

private:
    struct Entry { int line; QString value; };
    struct Section { QString name; int headerLine; int lastLine; QHash<QString, Entry> entries; QStringList keyOrder; };
    void rebuild();
    const Section* findSection(const QString& section) const;

    QString m_path;
    bool m_loaded = false;
    QStringList m_lines;
    QList<Section> m_sections;
    QHash<QString, int> m_sectionIndex;  // folded name -> first section
};

}  // namespace zini
