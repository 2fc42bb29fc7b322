#pragma once
// The text a grid shows for a value: Windows display formats ("#,##0.00", "0.00#,##",
// "dd.mm.yy", "dd.mm.yyyy hh:nn") applied to numbers, dates and times.

#include <QChar>
#include <QString>
#include <QVariant>

namespace zfb {

// Formats a value with a Windows display format ("#,##0.00", "0.00#,##", "dd.mm.yy").
// Separators: decimal and thousands as set by setFormatSeparators (default: the locale's).
QString formatValue(const QVariant& value, const QString& format);
void setFormatSeparators(QChar decimal, QChar thousands);

// True for a variant holding a number of any width (integers and floats alike).
bool isNumeric(const QVariant& v);

}  // namespace zfb
