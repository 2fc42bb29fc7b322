/*
 * Turns one supplier's layout row (19 SMALLINT columns, the check-point text and the EDRPOU code)
 * into a single UPDATE statement line and back. On export, fLayoutOfRow reads the dataset row and
 * fLayoutExportLine writes the line. The line is then re-parsed with fParseLayoutFile and saved as
 * windows-1251 under the code's name. On import, the bytes are decoded and matched against a
 * pattern built from the same kHead, kColumns and kTail, and the values are applied with a
 * parameterised update. kColumns fixes one order for the writer, the pattern and both queries, so
 * capture i + 1 is always numbers[i].
 */
#include "zentor/pricelist/uLayoutExchange.h"

#include "common/Feedback.h"
#include "common/uLogFile.h"
#include "platform/fb/Database.h"
#include "platform/fb/Dataset.h"
#include "platform/fb/Query.h"
#include "zentor/pricelist/uLayouts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace zprice {

namespace {

// Reordering these names changes the file format: files written before would no longer match the
// pattern, or would fill the wrong numbers.
const std::array<const char*, kExchangeNumberCount> kColumns = {
    "FBEGINROW", "FGOOD", "FVENDOR", "FBARCODE", "FCODEOUT",    "FUKTZED",    "FMORION",  "FPRICE",    "FPRICEOUT", "FTOTAL",
    "FGUAGE",    "FBOX",  "FFITDATE", "FNDS",    "FNUMBERSERT", "FNUMBERREG", "FCOMMENT", "FCURRENCY", "FFINDCOL"};

const QString kHead = QStringLiteral("UPDATE TCONFIG_LOADPRICE SET ");
// The tail leaves the subquery open; the code and the closing ")" follow it on both the writing
// and the reading side.
const QString kTail = QStringLiteral(" WHERE FSUPPLIERS_ID=(SELECT s.id FROM tsuppliers s WHERE s.fedrpou=");

// The values are SMALLINT columns.
constexpr int kLargestNumber = 32767;

// The code accepts 1 to 10 ASCII digits: "12345678" passes, while "", "1234 567" and an 11-digit
// string fail.
bool isCode(const QString& s)
{
    if (s.isEmpty() || s.size() > 10)
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

const QRegularExpression& lineForm()
{
    // The pattern is built once, on first use, from kHead and kColumns, so it follows them.
    // Numbers are 1 to 5 digits with no sign, the code is 1 to 10 digits, and the whole line is
    // anchored.
    static const QRegularExpression re = [] {
        QString p = QStringLiteral("^") + QRegularExpression::escape(kHead);
        for (int i = 0; i < kExchangeNumberCount; ++i)
            p += (i ? QStringLiteral(",") : QString()) + QLatin1String(kColumns[size_t(i)]) + QStringLiteral("=([0-9]{1,5})");
        // The check points: a dialect-1 string literal, "" standing for one quote.
        p += QStringLiteral(",FCHECKPRICE=\"((?:[^\"]|\"\")*)\"") + QRegularExpression::escape(kTail)
           + QStringLiteral("([0-9]{1,10})\\)$");
        return QRegularExpression(p);
    }();
    return re;
}

QString decode(const QByteArray& bytes)
{
    // A stateless UTF-8 decode is tried first. If any invalid sequence is found, the whole file is
    // decoded again as windows-1251, the encoding fExportLayout writes. Pure ASCII reads the same
    // either way.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        QStringDecoder cp1251("windows-1251");
        text = cp1251.decode(bytes);
    }
    // A leading byte-order mark would stop the "^" anchor of the line pattern from matching, so it
    // is removed.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

}  // namespace

const std::array<const char*, kExchangeNumberCount>& exchangeColumns() { return kColumns; }

QString fLayoutExportLine(const LayoutFile& layout)
{
    QString line = kHead;
    for (int i = 0; i < kExchangeNumberCount; ++i)
        line += (i ? QStringLiteral(",") : QString()) + QLatin1String(kColumns[size_t(i)]) + QLatin1Char('=')
              + QString::number(layout.numbers[size_t(i)]);
    QString points = layout.checkPoints;
    // Quotes are doubled to form the string literal: a"b becomes a""b, and fParseLayoutFile undoes
    // this.
    points.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    line += QStringLiteral(",FCHECKPRICE=\"") + points + QLatin1Char('"') + kTail + layout.edrpou + QLatin1Char(')');
    return line;
}

LayoutFile fLayoutOfRow(const zfb::Dataset& row)
{
    LayoutFile f;
    for (int i = 0; i < kExchangeNumberCount; ++i)
        f.numbers[size_t(i)] = int(row.asInt(QLatin1String(kColumns[size_t(i)])));
    f.checkPoints = row.asString(QStringLiteral("FCHECKPRICE"));
    // The code is trimmed so that padding in the column cannot reach the digits-only check or the
    // file name.
    f.edrpou = row.asString(QStringLiteral("FEDRPOU")).trimmed();
    return f;
}

bool fParseLayoutFile(const QString& text, LayoutFile* layout, QString* error)
{
    using zentor::setError;
    const QString notLayout = fTrs(QStringLiteral("Файл не является файлом настроек загрузки прайса"));
    QString line = text;
    const qsizetype end = line.indexOf(QLatin1Char('\n'));
    // The scan starts at the first '\n', so "…)\r\n\r\n" is accepted while "…)\r\nX" is refused.
    if (end >= 0) {
        // Only line ends may follow the line.
        for (qsizetype i = end; i < line.size(); ++i)
            if (line[i] != QLatin1Char('\n') && line[i] != QLatin1Char('\r'))
                return setError(error, notLayout + QStringLiteral(": ") + fTrs(QStringLiteral("в файле больше одной строки")));
        line.truncate(end);
    }
    // This removes the '\r' of a CRLF ending, or the final '\r' of a file with no '\n'.
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    const QRegularExpressionMatch m = lineForm().match(line);
    if (!m.hasMatch())
        return setError(error, notLayout);
    LayoutFile f;
    for (int i = 0; i < kExchangeNumberCount; ++i) {
        // Each capture is 1 to 5 digits, so toInt always succeeds. The value can reach 99999,
        // which is why it is checked against 32767.
        const int v = m.captured(i + 1).toInt();
        if (v > kLargestNumber)
            return setError(error, notLayout + QStringLiteral(": ") + QLatin1String(kColumns[size_t(i)]));
        f.numbers[size_t(i)] = v;
    }
    f.checkPoints = m.captured(kExchangeNumberCount + 1);
    f.checkPoints.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    f.edrpou = m.captured(kExchangeNumberCount + 2);
    // The length is checked after un-doubling, which is the text that is stored.
    if (f.checkPoints.size() > kCheckPointsMaxLength)
        return setError(error, fTrs(QStringLiteral("Точки проверки длиннее 250 символов")));
    // The points must be whole groups of column, row and text.
    static const QRegularExpression points(QStringLiteral("^(?:[0-9]{1,5};[0-9]{1,5};[^;\r\n]*;)*$"));
    if (!points.match(f.checkPoints).hasMatch())
        return setError(error, notLayout + QStringLiteral(": FCHECKPRICE"));
    // The layout is written only on success; nullptr just validates.
    if (layout)
        *layout = f;
    return true;
}

bool fExportLayout(const zfb::Dataset& row, const QString& folder, QString* path, QString* error)
{
    using zentor::setError;
    if (!row.isOpen() || row.isEmpty())
        return setError(error, fTrs(QStringLiteral("Данных по запросу не найдено")));
    const LayoutFile f = fLayoutOfRow(row);
    // A row without a code fails with an empty reason.
    if (f.edrpou.isEmpty())
        return setError(error, QString());
    // The code names the file: anything but digits could lead elsewhere.
    if (!isCode(f.edrpou))
        return setError(error, fTrs(QStringLiteral("Код ЕДРПОУ может содержать только цифры")));
    QString bad;
    // Writing is refused for any line that the import would refuse, such as a negative number, one
    // above 32767, malformed check points or points longer than 250 characters.
    if (!fParseLayoutFile(fLayoutExportLine(f), nullptr, &bad))
        return setError(error, bad);
    const QString file = QDir(folder).filePath(f.edrpou + QStringLiteral(".sql"));
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // write leaves any earlier file whole.
    QSaveFile out(file);
    QStringEncoder cp1251("windows-1251");
    const QByteArray bytes = cp1251.encode(fLayoutExportLine(f) + QStringLiteral("\r\n"));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return setError(error, fTrs(QStringLiteral("Не удалось записать файл-")) + file + QStringLiteral(" ") + out.errorString());
    if (path)
        *path = file;
    return true;
}

ImportResult fImportLayout(zfb::Transaction& tr, const QString& path, qint64* supplierId, QString* error)
{
    QFile in(path);
    // A layout file is one line; anything much longer is not one.
    constexpr qint64 kLargest = 4096;
    if (!in.open(QIODevice::ReadOnly)) {
        zentor::setError(error, fTrs(QStringLiteral("Не удалось открыть файл-")) + path);
        return ImportResult::Refused;
    }
    if (in.size() > kLargest) {
        zentor::setError(error, fTrs(QStringLiteral("Файл не является файлом настроек загрузки прайса")));
        return ImportResult::Refused;
    }
    LayoutFile f;
    if (!fParseLayoutFile(decode(in.readAll()), &f, error))
        return ImportResult::Refused;
    // completeBaseName drops only the last suffix: "12345678.sql" gives "12345678" and matches,
    // while "12345678.old.sql" gives "12345678.old" and is refused.
    if (QFileInfo(path).completeBaseName() != f.edrpou) {
        zentor::setError(error, fTrs(QStringLiteral("Код ЕДРПОУ в файле не совпадает с именем файла")));
        return ImportResult::Refused;
    }
    try {
        QList<qint64> ids;
        {
            zfb::Query q(tr);
            q.prepare(QStringLiteral("SELECT id FROM tsuppliers WHERE fedrpou=:fedrpou"));
            q.setText("fedrpou", f.edrpou);
            q.open();
            while (q.next())
                ids << q.asInt(0);
        }
        if (ids.size() > 1) {
            zentor::setError(error, fTrs(QStringLiteral("Код ЕДРПОУ есть у нескольких поставщиков-")) + f.edrpou);
            return ImportResult::Refused;
        }
        if (ids.isEmpty())
            return ImportResult::NotFound;
        QStringList sets;
        for (const char* c : kColumns)
            sets << QLatin1String(c) + QStringLiteral("=:") + QLatin1String(c);
        sets << QStringLiteral("FCHECKPRICE=:FCHECKPRICE");
        zfb::Query q(tr);
        // Only column names from kColumns enter the statement text; every value from the file is
        // bound as a parameter.
        q.prepare(QStringLiteral("UPDATE TCONFIG_LOADPRICE SET ") + sets.join(QLatin1Char(','))
                  + QStringLiteral(" WHERE FSUPPLIERS_ID=:FSUPPLIERS_ID"));
        for (int i = 0; i < kExchangeNumberCount; ++i)
            q.setInt(QLatin1String(kColumns[size_t(i)]), f.numbers[size_t(i)]);
        q.setText("FCHECKPRICE", f.checkPoints);
        q.setInt("FSUPPLIERS_ID", ids.first());
        q.execute();
        const qint64 changed = q.rowsAffected();
        tr.commitRetaining();
        // When no row was affected, the supplier has no layout row. The commit above then
        // committed nothing from this update.
        if (changed == 0)
            return ImportResult::NotFound;
        if (supplierId)
            *supplierId = ids.first();
        return ImportResult::Applied;
    } catch (const zfb::Error& e) {
        zentor::setError(error, e.message());
        return ImportResult::Refused;
    }
}

}  // namespace zprice
