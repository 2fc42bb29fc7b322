/*
 * Turns field values into cell text, with the conversion chosen by the value's type in
 * formatValue. Dates and times use qtDateFormat, which rewrites a format where m is month, n is
 * minute and an m right after an hour means minutes into Qt's letters. Numbers with a format use
 * formatFloat, which reads a mask of 0 and # placeholders with an optional thousands comma, a
 * decimal point, and negative and zero sections separated by ';'. The decimal and thousands
 * characters come from the current locale until setFormatSeparators fixes them for the whole
 * process.
 */
#include "platform/fb/DisplayFormat.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace zfb {

namespace {

// Process-wide separators; until setFormatSeparators runs, each call reads the current QLocale
// instead.
QChar g_decimal;
QChar g_thousands;
bool g_separatorsSet = false;

// Only the first character of the locale's separator string is used.
QChar decimalSep() { return g_separatorsSet ? g_decimal : QLocale().decimalPoint().at(0); }
QChar thousandsSep() { return g_separatorsSet ? g_thousands : QLocale().groupSeparator().at(0); }

}  // namespace

bool isNumeric(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

namespace {

QString formatFloat(double v, const QString& format)
{
    // Section 0 is the positive format. Section 1, when not empty, formats negatives with the sign
    // dropped, so its own text shows the sign: "#,##0.00;(#,##0.00)" gives "(12.50)" for -12.5
    // with '.' as the decimal character.
    QString f = format.section(QLatin1Char(';'), 0, 0);
    if (v < 0 && format.count(QLatin1Char(';')) >= 1) {
        const QString neg = format.section(QLatin1Char(';'), 1, 1);
        if (!neg.isEmpty()) { f = neg; v = -v; }
    }
    // The zero section is checked after the negative one and applies only to an exact 0.
    if (v == 0 && format.count(QLatin1Char(';')) >= 2) {
        const QString zero = format.section(QLatin1Char(';'), 2, 2);
        if (!zero.isEmpty()) f = zero;
    }
    int firstPh = -1, lastPh = -1;
    for (int i = 0; i < f.size(); ++i) {
        const QChar c = f.at(i);
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (firstPh < 0) firstPh = i;
            lastPh = i;
        }
    }
    // A section with no placeholders is printed as it stands, so a zero section "-" shows "-".
    if (firstPh < 0)
        return f;
    const QString prefix = f.left(firstPh);
    const QString suffix = f.mid(lastPh + 1);
    const QString body = f.mid(firstPh, lastPh - firstPh + 1);
    const bool thousands = body.contains(QLatin1Char(','));
    const int dot = int(body.indexOf(QLatin1Char('.')));
    const QString intPart = dot < 0 ? body : body.left(dot);
    const QString fracPart = dot < 0 ? QString() : body.mid(dot + 1);
    // Zeros set the minimum digit counts and each # after the point adds an optional decimal:
    // "0.0#" gives minInt 1, minDec 1 and maxDec 2.
    const int minInt = int(intPart.count(QLatin1Char('0')));
    const int minDec = int(fracPart.count(QLatin1Char('0')));
    const int maxDec = minDec + int(fracPart.count(QLatin1Char('#')));

    const bool negative = v < 0;
    // Rounds to maxDec decimals, then trims trailing zeros down to minDec: with "0.0#", 3.1
    // becomes "3.10" and then "3.1", and 3 becomes "3.00" and then "3.0".
    QString digits = QString::number(std::fabs(v), 'f', maxDec);
    QString ip = digits, fp;
    const int p = int(digits.indexOf(QLatin1Char('.')));
    if (p >= 0) { ip = digits.left(p); fp = digits.mid(p + 1); }
    while (fp.size() > minDec && fp.endsWith(QLatin1Char('0')))
        fp.chop(1);
    // With no integer zeros in the mask, a value below one loses its leading 0: 0.5 with "#.##"
    // gives ".5".
    if (ip == QLatin1String("0") && minInt == 0)
        ip.clear();
    while (ip.size() < minInt)
        ip.prepend(QLatin1Char('0'));
    // Groups digits from the right: 1234567 becomes "1,234,567" when ',' is the thousands
    // character.
    if (thousands && ip.size() > 3) {
        QString grouped;
        const int n = int(ip.size());
        for (int i = 0; i < n; ++i) {
            if (i > 0 && (n - i) % 3 == 0)
                grouped += thousandsSep();
            grouped += ip.at(i);
        }
        ip = grouped;
    }
    QString out = ip;
    if (!fp.isEmpty())
        out += decimalSep() + fp;
    // No minus sign is shown when every printed digit is zero, so -0.001 with "0.00" gives "0.00",
    // not "-0.00".
    const bool allZero = !std::any_of(out.begin(), out.end(), [](QChar c) { return c.isDigit() && c != QLatin1Char('0'); });
    return prefix + (negative && !allZero ? QStringLiteral("-") : QString()) + out + suffix;
}

// Windows date format ("dd.mm.yy", "dd.mm.yyyy hh:nn") to Qt's.
QString qtDateFormat(const QString& f)
{
    QString out;
    bool afterHour = false;
    int i = 0;
    const int n = int(f.size());
    while (i < n) {
        const QChar c = f.at(i);
        // Text between matching quotes is copied inside single quotes, which Qt treats as literal
        // text.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = int(f.indexOf(c, i + 1));
            const int stop = end < 0 ? n : end + 1;
            out += QLatin1Char('\'') + f.mid(i + 1, stop - i - 2 < 0 ? 0 : stop - i - 2) + QLatin1Char('\'');
            i = stop;
            continue;
        }
        const QChar lc = c.toLower();
        int j = i;
        while (j < n && f.at(j).toLower() == lc)
            ++j;
        const int len = j - i;
        // A run of one letter is read without regard to case and converted whole. For example,
        // "dd.mm.yyyy hh:nn" becomes "dd.MM.yyyy hh:mm": mm is month here, but after hh it would
        // be minutes.
        if (lc == QLatin1Char('m')) {
            if (afterHour && len <= 2)
                out += QString(len, QLatin1Char('m'));
            else
                out += QString(len, QLatin1Char('M'));
            afterHour = false;
        } else if (lc == QLatin1Char('n')) {
            out += QString(len, QLatin1Char('m'));
        } else if (lc == QLatin1Char('h')) {
            out += QString(len, QLatin1Char('h'));
            afterHour = true;
        } else if (lc == QLatin1Char('d') || lc == QLatin1Char('y') || lc == QLatin1Char('s') || lc == QLatin1Char('z')) {
            out += QString(len, lc);
            // After d or y an m means month again; s, z and punctuation leave the hour context as
            // it was.
            if (lc != QLatin1Char('s')) afterHour = afterHour && lc == QLatin1Char('z');
        } else {
            out += f.mid(i, len);
        }
        i = j;
    }
    return out;
}

}  // namespace

// Applies to every later formatting call in the process.
void setFormatSeparators(QChar decimal, QChar thousands)
{
    g_decimal = decimal;
    g_thousands = thousands;
    g_separatorsSet = true;
}

QString formatValue(const QVariant& value, const QString& format)
{
    if (!value.isValid())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!format.isEmpty())
            return dt.toString(qtDateFormat(format));
        // Without a format, a time of exactly midnight shows the date alone.
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd.MM.yyyy")) : dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    case QMetaType::QDate:
        return value.toDate().toString(format.isEmpty() ? QStringLiteral("dd.MM.yyyy") : qtDateFormat(format));
    case QMetaType::QTime:
        return value.toTime().toString(format.isEmpty() ? QStringLiteral("hh:mm:ss") : qtDateFormat(format));
    case QMetaType::Double:
    case QMetaType::Float:
        if (format.isEmpty()) {
            // Without a format, up to 15 significant digits are printed with the chosen decimal
            // character, so 0.1 gives "0.1".
            QString s = QString::number(value.toDouble(), 'g', 15);
            s.replace(QLatin1Char('.'), decimalSep());
            return s;
        }
        return formatFloat(value.toDouble(), format);
    default:
        if (isNumeric(value))
            return format.isEmpty() ? value.toString() : formatFloat(value.toDouble(), format);
        if (value.typeId() == QMetaType::QByteArray)
            return QStringLiteral("(BLOB)");
        return value.toString();
    }
}

}  // namespace zfb
