/*
 * Encodes parameter values into the input message and decodes columns from the output message,
 * converting between Qt types and the SQL types the server describes. Positional setters choose a
 * path by the slot's SQL type through writeInt, writeDouble, writeScaled, writeTimestamp and
 * writeBlob. Each of these ends in slotData, which clears the null flag and returns where the
 * value goes. Readers first call isNull (no current row reads as null), then decode m_outBuf at
 * the slot's offset. Blob columns hold only an id and are streamed through readBlob on the query's
 * transaction. decodeValue is shared with RowLayout, so copied rows decode the same way as the
 * live one. Text is converted through CP1251.
 */
#include "platform/fb/Query.h"

#include "platform/fb/Cp1251.h"
#include "platform/fb/Database.h"
#include "platform/fb/FbInternal.h"
#include "platform/fb/ValueCodec.h"

#include <ibase.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// The values of statements: parameters encoded into the input message, columns decoded
// from the output message, with the conversions between the layer's types.

using namespace Firebird;

namespace zfb {

using detail::Status;

namespace {

// The stored number of a SMALLINT, INTEGER or BIGINT column at p, before its scale.
qint64 rawInteger(unsigned type, const char* p)
{
    // The width is chosen by type. Anything other than SHORT and LONG is read as 64 bits, so
    // callers pass only integer types.
    return type == SQL_SHORT ? *reinterpret_cast<const qint16*>(p)
         : type == SQL_LONG  ? *reinterpret_cast<const qint32*>(p)
                             : *reinterpret_cast<const qint64*>(p);
}

}  // namespace

namespace detail {

// Scaled exact numerics are reported as Double. For example, an INT64 with scale -2 is Double,
// while scale 0 is BigInt. Blob subtype 1 is a text blob.
FieldType typeOf(unsigned type, int subType, int scale)
{
    switch (type) {
    case SQL_SHORT: return scale ? FieldType::Double : FieldType::SmallInt;
    case SQL_LONG: return scale ? FieldType::Double : FieldType::Integer;
    case SQL_INT64: return scale ? FieldType::Double : FieldType::BigInt;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return FieldType::Double;
    case SQL_TEXT:
    case SQL_VARYING: return FieldType::Text;
    case SQL_TIMESTAMP: return FieldType::DateTime;
    case SQL_TYPE_DATE: return FieldType::Date;
    case SQL_TYPE_TIME: return FieldType::Time;
    case SQL_BLOB: return subType == 1 ? FieldType::TextBlob : FieldType::Blob;
    case SQL_BOOLEAN: return FieldType::Boolean;
    default: return FieldType::Unknown;
    }
}

}  // namespace detail

namespace {

// Holds 10^0 to 10^18, indexed by -scale. 10^18 is the largest power that fits in qint64, so every
// user checks -scale <= 18 before indexing.
const qint64 kPow10[] = {1LL, 10LL, 100LL, 1000LL, 10000LL, 100000LL, 1000000LL, 10000000LL, 100000000LL,
                         1000000000LL, 10000000000LL, 100000000000LL, 1000000000000LL, 10000000000000LL,
                         100000000000000LL, 1000000000000000LL, 10000000000000000LL, 100000000000000000LL,
                         1000000000000000000LL};

// Julian day 2400001 becomes ISC_DATE 0, and each later day adds one.
const int kMjdOffset = 2400001;  // Julian day of 1858-11-17, the day 0 of ISC_DATE

// Shared text of every length and range failure raised in this file.
QString truncationMessage() { return QStringLiteral("arithmetic exception, numeric overflow, or string truncation"); }

// 2^63: the first value past the 64-bit integers (exact as a double).
const double kInt64Limit = 9223372036854775808.0;

// A comma is taken as the decimal point, and blanks and no-break spaces are dropped as group
// separators. "1 234,5" becomes "1234.5", giving 1234.5. "1,234.5" becomes "1.234.5" and fails.
bool parseNumber(const QString& text, double* out)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    t.remove(QChar(0x00A0));
    t.remove(QLatin1Char(' '));
    bool ok = false;
    *out = t.toDouble(&ok);
    return ok;
}

// Formats are tried in order and the first valid parse wins. Day-first forms come before ISO
// forms. Date-only forms yield midnight.
bool parseDateTime(const QString& text, QDateTime* out)
{
    const QString t = text.trimmed();
    static const char* const formats[] = {"dd.MM.yyyy hh:mm:ss", "dd.MM.yyyy h:mm:ss", "dd.MM.yyyy hh:mm", "dd.MM.yyyy",
                                          "dd.MM.yy", "yyyy-MM-dd hh:mm:ss", "yyyy-MM-ddThh:mm:ss", "yyyy-MM-dd"};
    for (const char* f : formats) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
        if (dt.isValid()) {
            *out = dt;
            return true;
        }
    }
    return false;
}

QDateTime decodeTimestamp(const ISC_TIMESTAMP& ts)
{
    const QDate d = QDate::fromJulianDay(qint64(ts.timestamp_date) + kMjdOffset);
    // ISC_TIME counts 1/10000 seconds, so dividing by 10 gives milliseconds and drops the last
    // digit. 432000000 units become 43200000 ms.
    const QTime t = QTime::fromMSecsSinceStartOfDay(int(ts.timestamp_time / 10));
    return QDateTime(d, t);
}

// The value of a non-blob column at p (not null).
QVariant decodeValue(const MessageSlot& s, const char* p)
{
    switch (s.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        // A scaled integer becomes a double: 123456 with scale -2 gives 1234.56. Unscaled INT64
        // stays qlonglong, and SHORT and LONG become int.
        const qint64 v = rawInteger(s.type, p);
        if (s.scale < 0 && -s.scale <= 18)
            return double(v) / double(kPow10[-s.scale]);
        if (s.type == SQL_INT64)
            return qlonglong(v);
        return int(v);
    }
    case SQL_FLOAT: return double(*reinterpret_cast<const float*>(p));
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return *reinterpret_cast<const double*>(p);
    case SQL_TEXT: {
        // CHAR values are padded with blanks to their full width, so the trailing blanks are cut.
        int n = int(s.length);
        while (n > 0 && p[n - 1] == ' ')
            --n;
        return fromCp1251(p, n);
    }
    // A VARYING value starts with a two-byte length, followed by that many bytes.
    case SQL_VARYING: return fromCp1251(p + 2, *reinterpret_cast<const unsigned short*>(p));
    case SQL_TIMESTAMP: return decodeTimestamp(*reinterpret_cast<const ISC_TIMESTAMP*>(p));
    case SQL_TYPE_DATE: return QDate::fromJulianDay(qint64(*reinterpret_cast<const ISC_DATE*>(p)) + kMjdOffset);
    case SQL_TYPE_TIME: return QTime::fromMSecsSinceStartOfDay(int(*reinterpret_cast<const ISC_TIME*>(p) / 10));
    case SQL_BOOLEAN: return bool(*reinterpret_cast<const unsigned char*>(p));
    // Blob ids and unknown types decode to an invalid variant.
    default: return QVariant();
    }
}

}  // namespace

bool RowLayout::isBlob(int col) const { return m_slots[size_t(col)].type == SQL_BLOB; }

QVariant RowLayout::value(const char* row, int col) const
{
    // row must be a copy of an output buffer laid out by these slots; null is checked before
    // decoding.
    if (isNull(row, col))
        return QVariant();
    const MessageSlot& s = m_slots[size_t(col)];
    return decodeValue(s, row + s.offset);
}

const Query::Slot& Query::inSlot(int index) const
{
    if (index < 0 || index >= int(m_in.size()))
        throw Error(QStringLiteral("Parameter index %1 out of range").arg(index));
    return m_in[size_t(index)];
}

// Sets the null flag (0 present, -1 null) and returns the value's address. setNull uses it with
// false, so the old value bytes remain but are ignored.
char* Query::slotData(int index, bool notNull)
{
    ensurePrepared();
    const Slot& s = inSlot(index);
    *reinterpret_cast<short*>(m_inBuf.data() + s.nullOffset) = notNull ? 0 : -1;
    return m_inBuf.data() + s.offset;
}

void Query::setNull(int index) { slotData(index, false); }

void Query::setInt(int index, qint64 value)
{
    // The write helpers call inSlot without preparing, so each public setter prepares first.
    ensurePrepared();
    writeInt(index, value);
}

void Query::setDouble(int index, double value)
{
    ensurePrepared();
    writeDouble(index, value);
}

void Query::setText(int index, const QString& value)
{
    ensurePrepared();
    const Slot& s = inSlot(index);
    switch (s.type) {
    case SQL_TEXT:
    case SQL_VARYING: {
        // Overlong text has its trailing blanks dropped until it fits, then is bound again. With
        // width 5, "abc   " binds as "abc  ", while "abcdef" throws.
        if (value.size() > qsizetype(s.length)) {
            // Like the server: blanks past the width are dropped, anything else is refused.
            qsizetype n = value.size();
            while (n > qsizetype(s.length) && value.at(n - 1) == QLatin1Char(' '))
                --n;
            if (n > qsizetype(s.length))
                throw Error(truncationMessage() + QStringLiteral(" (") + paramLabel(index) + QLatin1Char(')'));
            setText(index, value.left(n));
            return;
        }
        char* p = slotData(index, true);
        if (s.type == SQL_VARYING) {
            // At most s.length bytes are converted. VARYING stores the count written in its
            // two-byte prefix, and CHAR is blank-filled to its full width.
            const int n = toCp1251(value, p + 2, int(s.length));
            *reinterpret_cast<unsigned short*>(p) = static_cast<unsigned short>(n);
        } else {
            const int n = toCp1251(value, p, int(s.length));
            std::memset(p + n, ' ', s.length - unsigned(n));
        }
        return;
    }
    case SQL_BLOB:
        // Text for a blob parameter is converted to CP1251 and written as a new blob.
        writeBlob(index, toCp1251(value));
        return;
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME: {
        QDateTime dt;
        // Date and time parameters accept any form parseDateTime knows; anything else throws.
        if (!parseDateTime(value, &dt))
            throw Error(QStringLiteral("conversion error from string \"%1\"").arg(value));
        writeTimestamp(index, dt);
        return;
    }
    case SQL_BOOLEAN: {
        const QString t = value.trimmed().toLower();
        // Only "true" or "1" (trimmed, any case) gives 1. Every other text, "yes" included, gives
        // 0.
        writeInt(index, (t == QLatin1String("true") || t == QLatin1String("1")) ? 1 : 0);
        return;
    }
    default: {
        double d = 0;
        if (!parseNumber(value, &d))
            throw Error(QStringLiteral("conversion error from string \"%1\"").arg(value));
        // Unscaled integer parameters refuse fractions: "2.5" to an INTEGER throws. A NUMERIC with
        // scale goes on to writeDouble, which scales it.
        if (s.scale == 0 && (s.type == SQL_SHORT || s.type == SQL_LONG || s.type == SQL_INT64)
            && d != std::floor(d))
            throw Error(QStringLiteral("conversion error from string \"%1\"").arg(value));
        writeDouble(index, d);
        return;
    }
    }
}

void Query::setDateTime(int index, const QDateTime& value)
{
    ensurePrepared();
    // An invalid date-time binds NULL rather than failing.
    if (!value.isValid())
        setNull(index);
    else
        writeTimestamp(index, value);
}

void Query::setDate(int index, const QDate& value)
{
    // A date binds at midnight; an invalid date binds NULL.
    setDateTime(index, value.isValid() ? QDateTime(value, QTime(0, 0)) : QDateTime());
}

void Query::setBlob(int index, const QByteArray& value)
{
    ensurePrepared();
    writeBlob(index, value);
}

void Query::setValue(int index, const QVariant& value)
{
    // An invalid or null variant binds NULL.
    if (!value.isValid() || value.isNull()) {
        setNull(index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        const qulonglong u = value.toULongLong();
        // Unsigned values up to qint64's maximum take the integer path. Larger values go only to
        // text, blob or floating parameters; anything else raises an overflow error.
        if (u <= qulonglong(std::numeric_limits<qint64>::max())) {
            setInt(index, qint64(u));
            return;
        }
        // Past the signed 64 bits: only a text or a float holds it.
        ensurePrepared();
        const unsigned type = inSlot(index).type;
        if (type == SQL_TEXT || type == SQL_VARYING || type == SQL_BLOB)
            setText(index, QString::number(u));
        else if (type == SQL_FLOAT || type == SQL_DOUBLE || type == SQL_D_FLOAT)
            setDouble(index, double(u));
        else
            throw overflowError(index, QString::number(u));
        return;
    }
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
        // Bool reaches here as 0 or 1.
        setInt(index, value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        setDouble(index, value.toDouble());
        return;
    case QMetaType::QDateTime:
        setDateTime(index, value.toDateTime());
        return;
    case QMetaType::QDate:
        setDate(index, value.toDate());
        return;
    case QMetaType::QTime:
        // The time is put on the day whose ISC_DATE is 0. A TIME parameter keeps only the time,
        // while a TIMESTAMP parameter gets that day.
        setDateTime(index, QDateTime(QDate(1858, 11, 17), value.toTime()));
        return;
    case QMetaType::QByteArray:
        setBlob(index, value.toByteArray());
        return;
    default:
        // Any other variant type is bound through its text, with setText's conversions.
        setText(index, value.toString());
        return;
    }
}

void Query::writeInt(int index, qint64 value)
{
    const Slot& s = inSlot(index);
    switch (s.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        qint64 v = value;
        // The value is scaled up before storing: 5 bound to scale -2 is stored as 500. The
        // multiply is checked, so values whose scaled form leaves 64 bits raise an overflow error.
        if (s.scale < 0 && -s.scale <= 18 && __builtin_mul_overflow(value, kPow10[-s.scale], &v))
            throw overflowError(index, QString::number(value));
        writeScaled(index, v, QString::number(value));
        return;
    }
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        // Floating parameters take the integer through writeDouble.
        writeDouble(index, double(value));
        return;
    case SQL_BOOLEAN:
        *reinterpret_cast<unsigned char*>(slotData(index, true)) = value ? 1 : 0;
        return;
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_BLOB:
        // Text and blob parameters get the decimal text of the integer.
        setText(index, QString::number(value));
        return;
    default:
        throw Error(QStringLiteral("Cannot bind a number to parameter %1").arg(index));
    }
}

void Query::writeDouble(int index, double value)
{
    const Slot& s = inSlot(index);
    switch (s.type) {
    case SQL_FLOAT:
        // Finite values beyond float's range raise an overflow error. Infinities and NaN are
        // stored as they are.
        if (std::isfinite(value) && std::fabs(value) > double(std::numeric_limits<float>::max()))
            throw overflowError(index, QString::number(value, 'g', 15));
        *reinterpret_cast<float*>(slotData(index, true)) = float(value);
        return;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        *reinterpret_cast<double*>(slotData(index, true)) = value;
        return;
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        // 12.345 at scale -2 becomes 1234.5, and llround makes it 1235, since halves round away
        // from zero. NaN fails both comparisons below, so it raises an overflow error as well.
        const double scaled = s.scale < 0 && -s.scale <= 18 ? value * double(kPow10[-s.scale]) : value;
        // Not a number, infinite or past 64 bits: llround could not say.
        if (!(scaled > -kInt64Limit && scaled < kInt64Limit))
            throw overflowError(index, QString::number(value, 'g', 15));
        writeScaled(index, std::llround(scaled), QString::number(value, 'g', 15));
        return;
    }
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_BLOB:
        // Text gets up to 15 significant digits.
        setText(index, QString::number(value, 'g', 15));
        return;
    case SQL_BOOLEAN:
        *reinterpret_cast<unsigned char*>(slotData(index, true)) = value != 0 ? 1 : 0;
        return;
    default:
        throw Error(QStringLiteral("Cannot bind a number to parameter %1").arg(index));
    }
}

void Query::writeScaled(int index, qint64 v, const QString& shown)
{
    const Slot& s = inSlot(index);
    // SMALLINT and INTEGER are range-checked, so 40000 into a SMALLINT throws; INT64 always fits.
    // The message shows the caller's value, not the scaled one.
    const bool fits = s.type == SQL_SHORT ? v >= std::numeric_limits<qint16>::min() && v <= std::numeric_limits<qint16>::max()
                    : s.type == SQL_LONG  ? v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max()
                                          : true;
    if (!fits)
        throw overflowError(index, shown);
    char* p = slotData(index, true);
    if (s.type == SQL_SHORT)
        *reinterpret_cast<qint16*>(p) = qint16(v);
    else if (s.type == SQL_LONG)
        *reinterpret_cast<qint32*>(p) = qint32(v);
    else
        *reinterpret_cast<qint64*>(p) = v;
}

QString Query::paramLabel(int index) const
{
    // Positions without a name (padded "?" parameters) are labelled by their index.
    const QString name = m_names.value(index);
    return name.isEmpty() ? QString::number(index) : name;
}

Error Query::overflowError(int index, const QString& shown) const
{
    // Carries the arithmetic-exception code and SQLCODE -802, so hasCode and sqlCode see it like
    // the server's own overflow error.
    return Error(truncationMessage() + QStringLiteral(": %1 does not fit parameter %2").arg(shown, paramLabel(index)),
                 isc_arith_except, -802);
}

void Query::writeTimestamp(int index, const QDateTime& value)
{
    const Slot& s = inSlot(index);
    // The date goes to ISC_DATE by subtracting the Julian offset, and milliseconds become
    // 1/10000-second units by multiplying by 10.
    const ISC_DATE date = ISC_DATE(value.date().toJulianDay() - kMjdOffset);
    const ISC_TIME time = ISC_TIME(value.time().msecsSinceStartOfDay()) * 10;
    switch (s.type) {
    case SQL_TIMESTAMP: {
        auto* ts = reinterpret_cast<ISC_TIMESTAMP*>(slotData(index, true));
        ts->timestamp_date = date;
        ts->timestamp_time = time;
        return;
    }
    // A DATE parameter takes only the date part, and a TIME parameter only the time part.
    case SQL_TYPE_DATE:
        *reinterpret_cast<ISC_DATE*>(slotData(index, true)) = date;
        return;
    case SQL_TYPE_TIME:
        *reinterpret_cast<ISC_TIME*>(slotData(index, true)) = time;
        return;
    case SQL_TEXT:
    case SQL_VARYING:
        // Text parameters get the date alone when the time is midnight, otherwise date and time.
        setText(index, value.time() == QTime(0, 0) ? value.toString(QStringLiteral("dd.MM.yyyy"))
                                                   : value.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
        return;
    default:
        throw Error(QStringLiteral("Cannot bind a date to parameter %1").arg(index));
    }
}

void Query::writeBlob(int index, const QByteArray& bytes)
{
    const Slot& s = inSlot(index);
    // CHAR and VARCHAR parameters take the bytes unconverted. Their length is checked in bytes,
    // and CHAR is blank-filled.
    if (s.type == SQL_TEXT || s.type == SQL_VARYING) {
        if (bytes.size() > qsizetype(s.length))
            throw Error(truncationMessage() + QStringLiteral(" (") + paramLabel(index) + QLatin1Char(')'));
        char* p = slotData(index, true);
        if (s.type == SQL_VARYING) {
            *reinterpret_cast<unsigned short*>(p) = static_cast<unsigned short>(bytes.size());
            std::memcpy(p + 2, bytes.constData(), size_t(bytes.size()));
        } else {
            std::memcpy(p, bytes.constData(), size_t(bytes.size()));
            std::memset(p + bytes.size(), ' ', s.length - unsigned(bytes.size()));
        }
        return;
    }
    if (s.type != SQL_BLOB)
        throw Error(QStringLiteral("Cannot bind bytes to parameter %1").arg(index));
    Status st(detail::watchOf(m_tr));
    ISC_QUAD id{};
    // A new blob is created in the query's transaction; its id is filled in here.
    IBlob* blob = m_tr->database().attachment()->createBlob(&st, m_tr->handle(), &id, 0, nullptr);
    st.check();
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    // The data is written in segments of at most 32768 bytes, stopping at the first failure. An
    // empty array creates an empty blob.
    while (left > 0 && !st.failed()) {
        const unsigned chunk = unsigned(std::min<qsizetype>(left, 32768));
        blob->putSegment(&st, chunk, data);
        data += chunk;
        left -= chunk;
    }
    // After a failed write the blob is cancelled, or released if cancelling fails too. Then check
    // raises the first error.
    if (st.failed()) {
        Status st2(detail::watchOf(m_tr));
        blob->cancel(&st2);
        if (st2.failed())
            blob->release();
        st.check();
    }
    blob->close(&st);
    if (st.failed()) {
        blob->release();
        st.check();
    }
    // The id enters the message only after a successful close, so a failed write leaves the
    // parameter as it was.
    std::memcpy(slotData(index, true), &id, sizeof id);
}

QByteArray Query::readBlob(const void* quad) const
{
    Status st(detail::watchOf(m_tr));
    ISC_QUAD id;
    // The id is copied out of the row buffer into a local ISC_QUAD before use.
    std::memcpy(&id, quad, sizeof id);
    IBlob* blob = m_tr->database().attachment()->openBlob(&st, m_tr->handle(), &id, 0, nullptr);
    st.check();
    QByteArray out;
    char buffer[32768];
    for (;;) {
        unsigned len = 0;
        const int rc = blob->getSegment(&st, sizeof buffer, buffer, &len);
        // RESULT_SEGMENT means only part of a segment fit the buffer and the rest follows on the
        // next call. Any other result ends the loop.
        if (rc == IStatus::RESULT_OK || rc == IStatus::RESULT_SEGMENT)
            out.append(buffer, len);
        else
            break;
    }
    if (st.failed()) {
        blob->release();
        st.check();
    }
    // A failed close only releases the blob; the bytes read are still returned.
    blob->close(&st);
    if (st.failed())
        blob->release();
    return out;
}

bool Query::isNull(int index) const
{
    // The index is checked before the row, so a bad index throws even when there is no row. With
    // no current row (before next, after the end, after closeByTransaction) every column reads as
    // null.
    if (index < 0 || index >= int(m_outSlots.size()))
        throw Error(QStringLiteral("Column index %1 out of range").arg(index));
    if (!m_hasRow)
        return true;
    return *reinterpret_cast<const short*>(m_outBuf.constData() + m_outSlots[size_t(index)].nullOffset) != 0;
}

qint64 Query::asInt(int index) const
{
    if (isNull(index))
        return 0;
    const Slot& s = m_outSlots[size_t(index)];
    const char* p = m_outBuf.constData() + s.offset;
    switch (s.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        // Scaled integers are rounded through their double value: 12.50 gives 13.
        if (s.scale != 0)
            return std::llround(asDouble(index));
        return rawInteger(s.type, p);
    case SQL_FLOAT: return std::llround(*reinterpret_cast<const float*>(p));
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return std::llround(*reinterpret_cast<const double*>(p));
    case SQL_BOOLEAN: return *reinterpret_cast<const unsigned char*>(p) ? 1 : 0;
    default: {
        // Other types are read as text and parsed; text that is not a number throws.
        double d = 0;
        const QString t = asString(index);
        if (!parseNumber(t, &d))
            throw Error(QStringLiteral("'%1' is not a valid integer value").arg(t));
        return std::llround(d);
    }
    }
}

double Query::asDouble(int index) const
{
    if (isNull(index))
        return 0;
    const Slot& s = m_outSlots[size_t(index)];
    const char* p = m_outBuf.constData() + s.offset;
    switch (s.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        const qint64 v = rawInteger(s.type, p);
        return s.scale < 0 && -s.scale <= 18 ? double(v) / double(kPow10[-s.scale]) : double(v);
    }
    case SQL_FLOAT: return *reinterpret_cast<const float*>(p);
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return *reinterpret_cast<const double*>(p);
    case SQL_BOOLEAN: return *reinterpret_cast<const unsigned char*>(p) ? 1 : 0;
    case SQL_TIMESTAMP: {
        const auto* ts = reinterpret_cast<const ISC_TIMESTAMP*>(p);
        // Day number since 1899-12-30, as the Windows side counts dates.
        return double(ts->timestamp_date) - 15018.0 + double(ts->timestamp_time) / 864000000.0;
    }
    default: {
        double d = 0;
        const QString t = asString(index);
        if (!parseNumber(t, &d))
            throw Error(QStringLiteral("'%1' is not a valid floating point value").arg(t));
        return d;
    }
    }
}

QString Query::asString(int index) const
{
    if (isNull(index))
        return QString();
    const Slot& s = m_outSlots[size_t(index)];
    const char* p = m_outBuf.constData() + s.offset;
    switch (s.type) {
    case SQL_TEXT: {
        int n = int(s.length);
        while (n > 0 && p[n - 1] == ' ')
            --n;
        return fromCp1251(p, n);
    }
    case SQL_VARYING:
        return fromCp1251(p + 2, *reinterpret_cast<const unsigned short*>(p));
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        if (s.scale != 0)
            return QString::number(asDouble(index), 'f', -s.scale);
        return QString::number(asInt(index));
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return QString::number(asDouble(index), 'g', 15);
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE: {
        // Midnight prints as the date alone.
        const QDateTime dt = asDateTime(index);
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd.MM.yyyy"))
                                        : dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    case SQL_TYPE_TIME:
        return value(index).toTime().toString(QStringLiteral("hh:mm:ss"));
    case SQL_BLOB:
        // The whole blob is read and decoded as CP1251, whatever its subtype.
        return fromCp1251(readBlob(p));
    case SQL_BOOLEAN:
        return *reinterpret_cast<const unsigned char*>(p) ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return QString();
    }
}

QDateTime Query::asDateTime(int index) const
{
    if (isNull(index))
        return QDateTime();
    const Slot& s = m_outSlots[size_t(index)];
    const char* p = m_outBuf.constData() + s.offset;
    switch (s.type) {
    case SQL_TIMESTAMP: return decodeTimestamp(*reinterpret_cast<const ISC_TIMESTAMP*>(p));
    case SQL_TYPE_DATE:
        return QDateTime(QDate::fromJulianDay(qint64(*reinterpret_cast<const ISC_DATE*>(p)) + kMjdOffset), QTime(0, 0));
    case SQL_TEXT:
    case SQL_VARYING: {
        QDateTime dt;
        const QString t = asString(index);
        if (!parseDateTime(t, &dt))
            throw Error(QStringLiteral("'%1' is not a valid date").arg(t));
        return dt;
    }
    default:
        // TIME, numeric and blob columns are not dates and throw.
        throw Error(QStringLiteral("Column %1 is not a date").arg(m_out[size_t(index)].name));
    }
}

QByteArray Query::asBytes(int index) const
{
    if (isNull(index))
        return QByteArray();
    const Slot& s = m_outSlots[size_t(index)];
    const char* p = m_outBuf.constData() + s.offset;
    switch (s.type) {
    case SQL_BLOB: return readBlob(p);
    // Unlike asString, CHAR keeps its blank padding and stays CP1251 bytes.
    case SQL_TEXT: return QByteArray(p, int(s.length));
    case SQL_VARYING: return QByteArray(p + 2, *reinterpret_cast<const unsigned short*>(p));
    // Other types give their text form as UTF-8.
    default: return asString(index).toUtf8();
    }
}

QVariant Query::value(int index) const
{
    if (isNull(index))
        return QVariant();
    const Slot& s = m_outSlots[size_t(index)];
    const char* p = m_outBuf.constData() + s.offset;
    if (s.type == SQL_BLOB) {
        // A text blob (subtype 1) gives a QString; any other blob gives raw bytes.
        if (s.subType == 1)
            return fromCp1251(readBlob(p));
        return readBlob(p);
    }
    return decodeValue(s, p);
}

}  // namespace zfb
