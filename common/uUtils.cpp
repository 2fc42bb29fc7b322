/*
 * Money, text, date, number and file helpers whose results do not depend on the machine. Money is
 * rounded in integer units of 1/10000, never in doubles. The text parsers return a fixed fallback
 * (empty text, today, zero) instead of failing.
 */
#include "common/uUtils.h"

#include "common/Version.h"
#include "platform/os/Os.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <charconv>
#include <cmath>

namespace {

constexpr CurrencyUnits kPow10[] = {1, 10, 100, 1000, 10000};

bool isSmallRussian(char16_t c) { return c >= 0x0430 && c <= 0x044F; }
bool isCapitalRussian(char16_t c) { return c >= 0x0410 && c <= 0x042F; }

}  // namespace

// llround rounds half away from zero: 1.23456 becomes 12345.6 units and then 12346.
CurrencyUnits toCurrencyUnits(double amount) { return std::llround(amount * double(kCurrencyScale)); }

CurrencyUnits fRoundCurr(int n, CurrencyUnits amount)
{
    // Counts outside 0..4 are clamped, so n = 7 acts as 4: the step is 1, f is 0 and the amount
    // comes back unchanged.
    n = std::clamp(n, 0, 4);
    // Y = X * 10^n with 4 decimals, taken apart without forming it (which would overflow for
    // large amounts): its integer part is X / step, its fraction (X % step) * 10^n.
    const CurrencyUnits step = kCurrencyScale / kPow10[n];
    CurrencyUnits q = amount / step;                             // cut toward zero
    const CurrencyUnits f = (amount % step) * kPow10[n] / 100;  // first two fraction digits, signed
    // Example n = 2: 12355 units (1.2355) gives q = 123 and f = 55, so 124 and 1.24; with 12345, f
    // is 45 and the result is 1.23. For -12355, f is -55, which is never 50 or more, so -1.23.
    if (f >= 50)
        ++q;
    return q * step;
}

double fRoundCurr(int n, double amount)
{
    return double(fRoundCurr(n, toCurrencyUnits(amount))) / double(kCurrencyScale);
}

QString fUpperFirst(const QString& text)
{
    QString r = text;
    for (qsizetype i = 0; i < r.size(); ++i) {
        const char16_t c = r.at(i).unicode();
        if (i == 0) {
            if (isSmallRussian(c))
                r[i] = QChar(char16_t(c - 0x20));
        } else if (isCapitalRussian(c) && r.at(i - 1) != QLatin1Char('"')) {
            r[i] = QChar(char16_t(c + 0x20));
        }
    }
    return r;
}

QString programVersion() { return QStringLiteral(ZENTOR_VERSION_TEXT); }

QString fGetFileVersion(const QString& path)
{
    // Every deliverable carries the marker (common/Version.h); the version follows it.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    // The search matches the prefix only, without its terminating null, and the bytes after it are
    // read as the version.
    const QByteArray marker = QByteArray(zentorVersionMarker).left(int(sizeof(ZENTOR_VERSION_MARKER_PREFIX)) - 1);
    const qint64 size = f.size();
    uchar* map = f.map(0, size);
    if (!map)
        return QString();
    const QByteArrayView data(reinterpret_cast<const char*>(map), size);
    const qsizetype at = data.indexOf(marker);
    QString result;
    if (at >= 0) {
        // At most 32 bytes after the marker are read. A version with no null within them reads as
        // empty and fails the check below.
        const QByteArrayView rest = data.sliced(at + marker.size(), std::min<qsizetype>(32, data.size() - at - marker.size()));
        const qsizetype end = rest.indexOf('\0');
        const QString v = QString::fromLatin1(rest.first(end < 0 ? 0 : end));
        const QStringList parts = v.split(QLatin1Char('.'));
        bool good = parts.size() == 4;
        for (const QString& p : parts) {
            bool ok = false;
            const uint n = p.toUInt(&ok);
            good = good && ok && n <= 0xFFFF;
        }
        if (good)
            result = v;
    }
    f.unmap(map);
    return result;
}

QDateTime fGetFileDate(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QDateTime();
    return info.lastModified();
}

QString fExportFolder(const QString& setting)
{
    // A blank or all-space setting falls back to the program folder's export/. A setting that is
    // given is used trimmed.
    QString folder = setting.trimmed().isEmpty() ? zos::programFolder() + QStringLiteral("/export/") : setting.trimmed();
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    QDir().mkpath(folder);
    return folder;
}

int fCountFiles(const QString& ext, const QString& folder)
{
    QDir dir(folder);
    if (!dir.exists())
        return 0;
    return int(dir.entryList({QStringLiteral("*.") + ext},
                             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

QString fGetComputerName() { return zos::hostName(); }

QString fXlsxFileName(const QString& file)
{
    QString target = file;
    const QString suffix = QFileInfo(file).suffix();
    if (suffix.isEmpty())
        target += QStringLiteral(".xlsx");
    else if (suffix.compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0)
        target += QLatin1Char(suffix.back().isUpper() ? 'X' : 'x');
    return target;
}

QString fCleanUktzed(const QString& text)
{
    QString s = text.trimmed();
    s.remove(QLatin1Char(' '));
    s.remove(QLatin1Char('.'));
    s.remove(QLatin1Char(','));
    s.remove(QLatin1Char('/'));
    // Example: "3004 90.00" becomes 30049000, which has eight digits and is kept. "30049" (odd
    // length) and "300" (too short) give empty.
    if (s.size() < 4 || s.size() > 10 || s.size() % 2 != 0)
        return QString();
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return QString();
    return s;
}

QDate fStrToDateDef(const QString& text)
{
    const QString t = text.trimmed();
    for (const char* fmt : {"dd.MM.yyyy", "d.M.yyyy", "dd.MM.yy", "d.M.yy"}) {
        QDate d = QDate::fromString(t, QString::fromLatin1(fmt));
        if (d.isValid()) {
            // Qt reads a two-digit year into the 1900s, so 49 comes back as 1949 and is moved to
            // 2049, while 50 stays 1950.
            if (QString::fromLatin1(fmt).endsWith(QLatin1String(".yy")) && d.year() < 1950)
                d = d.addYears(100);  // two-digit years: 50..99 -> 1950s.., 00..49 -> 2000s
            return d;
        }
    }
    return QDate::currentDate();
}

double fStrToFloatAny(const QString& text)
{
    QByteArray s = text.trimmed().toLatin1();
    s.replace(',', '.');
    if (s.isEmpty())
        return 0.0;
    const char* begin = s.constData();
    const char* end = begin + s.size();
    // std::from_chars takes no leading plus, so one plus is dropped here. Without the check, "+-5"
    // would then read as -5.
    if (*begin == '+') {
        ++begin;
        if (begin != end && *begin == '-')
            return 0.0;  // "+-5" is not a number
    }
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // The whole text must be used: "1 000", or "1,234.5" (which becomes 1.234.5), gives 0. So does
    // a value out of range, such as 1e400, or inf.
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return 0.0;
    return value;
}
