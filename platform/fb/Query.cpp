#include "platform/fb/Query.h"

#include "platform/fb/Cp1251.h"
#include "platform/fb/Database.h"
#include "platform/fb/FbInternal.h"
#include "platform/fb/SqlParams.h"

#include <ibase.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Firebird;

namespace zfb {

using detail::Status;

namespace {

IStatement* S(void* p) { return static_cast<IStatement*>(p); }
IResultSet* R(void* p) { return static_cast<IResultSet*>(p); }
IMessageMetadata* M(void* p) { return static_cast<IMessageMetadata*>(p); }

const qint64 kPow10[] = {1LL, 10LL, 100LL, 1000LL, 10000LL, 100000LL, 1000000LL, 10000000LL, 100000000LL,
                         1000000000LL, 10000000000LL, 100000000000LL, 1000000000000LL, 10000000000000LL,
                         100000000000000LL, 1000000000000000LL, 10000000000000000LL, 100000000000000000LL,
                         1000000000000000000LL};

const int kMjdOffset = 2400001;  // Julian day of 1858-11-17, the day 0 of ISC_DATE

QString truncationMessage() { return QStringLiteral("arithmetic exception, numeric overflow, or string truncation"); }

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
        const qint64 v = s.type == SQL_SHORT ? *reinterpret_cast<const qint16*>(p)
                       : s.type == SQL_LONG  ? *reinterpret_cast<const qint32*>(p)
                                             : *reinterpret_cast<const qint64*>(p);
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
        int n = int(s.length);
        while (n > 0 && p[n - 1] == ' ')
            --n;
        return fromCp1251(p, n);
    }
    case SQL_VARYING: return fromCp1251(p + 2, *reinterpret_cast<const unsigned short*>(p));
    case SQL_TIMESTAMP: return decodeTimestamp(*reinterpret_cast<const ISC_TIMESTAMP*>(p));
    case SQL_TYPE_DATE: return QDate::fromJulianDay(qint64(*reinterpret_cast<const ISC_DATE*>(p)) + kMjdOffset);
    case SQL_TYPE_TIME: return QTime::fromMSecsSinceStartOfDay(int(*reinterpret_cast<const ISC_TIME*>(p) / 10));
    case SQL_BOOLEAN: return bool(*reinterpret_cast<const unsigned char*>(p));
    default: return QVariant();
    }
}

}  // namespace

bool RowLayout::isBlob(int col) const { return m_slots[size_t(col)].type == SQL_BLOB; }

QVariant RowLayout::value(const char* row, int col) const
{
    if (isNull(row, col))
        return QVariant();
    const MessageSlot& s = m_slots[size_t(col)];
    return decodeValue(s, row + s.offset);
}

Query::Query(Transaction& tr) : m_tr(&tr) { m_tr->registerQuery(this); }

Query::~Query()
{
    try {
        close();
        unprepare();
    } catch (...) {
    }
    if (m_tr)
        m_tr->unregisterQuery(this);
}

Transaction& Query::transaction() const
{
    if (!m_tr)
        throw Error(QStringLiteral("Statement has no transaction"));
    return *m_tr;
}

void Query::setTransaction(Transaction& tr)
{
    if (m_tr == &tr)
        return;
    close();
    unprepare();
    if (m_tr)
        m_tr->unregisterQuery(this);
    m_tr = &tr;
    m_tr->registerQuery(this);
}

void Query::setParamCheck(bool on)
{
    if (on == m_paramCheck)
        return;
    close();
    unprepare();
    m_paramCheck = on;
}

void Query::setSql(const QString& sql)
{
    close();
    unprepare();
    m_sql = sql;
    if (m_sqlObserver)
        m_sqlObserver(m_sql);
}

void Query::prepare(const QString& sql)
{
    setSql(sql);
    ensurePrepared();
}

void Query::prepare() { ensurePrepared(); }

void Query::ensurePrepared()
{
    if (m_stmt)
        return;
    if (!m_tr)
        throw Error(QStringLiteral("Statement has no transaction"));
    if (m_sql.trimmed().isEmpty())
        throw Error(QStringLiteral("Empty statement text"));
    Database& db = m_tr->database();
    if (!db.attachment())
        throw Error(QStringLiteral("Database is not connected"));
    QString text = m_sql;
    m_names.clear();
    m_nameIndex.clear();
    if (m_paramCheck) {
        ParsedSql parsed = parseNamedParams(m_sql);
        text = parsed.sql;
        m_names = parsed.names;
        for (int i = 0; i < m_names.size(); ++i) {
            auto it = std::find_if(m_nameIndex.begin(), m_nameIndex.end(), [&](const auto& e) { return e.first == m_names[i]; });
            if (it == m_nameIndex.end())
                m_nameIndex.push_back({m_names[i], {i}});
            else
                it->second.push_back(i);
        }
    }
    const QByteArray bytes = toCp1251(text);
    Status st;
    ITransaction* tra = m_tr->handle();
    IStatement* stmt = db.attachment()->prepare(&st, tra, unsigned(bytes.size()), bytes.constData(), 1,
                                                IStatement::PREPARE_PREFETCH_METADATA);
    st.check();
    m_stmt = stmt;
    try {
        describe();
    } catch (...) {
        unprepare();
        throw;
    }
}

void Query::describe()
{
    Status st;
    IStatement* stmt = S(m_stmt);
    m_stmtType = stmt->getType(&st);
    st.check();
    IMessageMetadata* in = stmt->getInputMetadata(&st);
    st.check();
    m_inMeta = in;
    const unsigned nIn = in->getCount(&st);
    m_in.assign(nIn, Slot{});
    for (unsigned i = 0; i < nIn; ++i) {
        Slot& s = m_in[i];
        s.type = in->getType(&st, i);
        s.subType = in->getSubType(&st, i);
        s.length = in->getLength(&st, i);
        s.scale = in->getScale(&st, i);
        s.charset = in->getCharSet(&st, i);
        s.offset = in->getOffset(&st, i);
        s.nullOffset = in->getNullOffset(&st, i);
    }
    m_inBuf = QByteArray(int(in->getMessageLength(&st)), '\0');
    st.check();
    for (const Slot& s : m_in)
        *reinterpret_cast<short*>(m_inBuf.data() + s.nullOffset) = -1;
    if (m_paramCheck && int(nIn) != m_names.size()) {
        // Positional "?" mixed in: names that do not line up are not usable.
        if (int(nIn) < m_names.size())
            throw Error(QStringLiteral("Parameter count mismatch in: ") + m_sql);
        while (m_names.size() < int(nIn))
            m_names << QString();
    }

    IMessageMetadata* out = stmt->getOutputMetadata(&st);
    st.check();
    m_outMeta = out;
    const unsigned nOut = out->getCount(&st);
    m_outSlots.assign(nOut, Slot{});
    m_out.assign(nOut, ColumnInfo{});
    m_outIndex.clear();
    for (unsigned i = 0; i < nOut; ++i) {
        Slot& s = m_outSlots[i];
        s.type = out->getType(&st, i);
        s.subType = out->getSubType(&st, i);
        s.length = out->getLength(&st, i);
        s.scale = out->getScale(&st, i);
        s.charset = out->getCharSet(&st, i);
        s.offset = out->getOffset(&st, i);
        s.nullOffset = out->getNullOffset(&st, i);
        ColumnInfo& c = m_out[i];
        const char* alias = out->getAlias(&st, i);
        const char* field = out->getField(&st, i);
        c.name = fromCp1251(QByteArray(alias && *alias ? alias : (field ? field : ""))).trimmed();
        c.relation = fromCp1251(QByteArray(out->getRelation(&st, i))).trimmed();
        c.type = typeOf(s.type, s.subType, s.scale);
        c.size = int(s.length);
        c.scale = s.scale;
        c.nullable = out->isNullable(&st, i);
        const QString key = c.name.toUpper();
        if (!m_outIndex.contains(key))
            m_outIndex.insert(key, int(i));
    }
    m_outBuf = QByteArray(int(out->getMessageLength(&st)), '\0');
    st.check();
}

void Query::unprepare()
{
    if (!m_rowsAffectedKnown)
        rowsAffected();  // the count goes with the statement
    m_hasRow = false;
    if (m_inMeta) {
        M(m_inMeta)->release();
        m_inMeta = nullptr;
    }
    if (m_outMeta) {
        M(m_outMeta)->release();
        m_outMeta = nullptr;
    }
    if (m_stmt) {
        Status st;
        S(m_stmt)->free(&st);
        if (st.failed())
            S(m_stmt)->release();
        m_stmt = nullptr;
    }
    m_in.clear();
    m_outSlots.clear();
    m_out.clear();
    m_outIndex.clear();
}

int Query::paramCount() const
{
    const_cast<Query*>(this)->ensurePrepared();
    return int(m_in.size());
}

QStringList Query::paramNames() const
{
    const_cast<Query*>(this)->ensurePrepared();
    QStringList out;
    for (const QString& n : m_names)
        if (!n.isEmpty() && !out.contains(n))
            out << n;
    return out;
}

bool Query::hasParam(const QString& name) const
{
    const_cast<Query*>(this)->ensurePrepared();
    for (const auto& e : m_nameIndex)
        if (e.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void Query::clearParams()
{
    ensurePrepared();
    for (const Slot& s : m_in)
        *reinterpret_cast<short*>(m_inBuf.data() + s.nullOffset) = -1;
}

const std::vector<int>& Query::positions(const QString& name) const
{
    const_cast<Query*>(this)->ensurePrepared();
    for (const auto& e : m_nameIndex)
        if (e.first.compare(name, Qt::CaseInsensitive) == 0)
            return e.second;
    throw Error(QStringLiteral("Parameter %1 not found").arg(name));
}

#define ZFB_FOR_NAME(call) for (int i : positions(name)) call

void Query::setNull(const QString& name) { ZFB_FOR_NAME(setNull(i)); }
void Query::setInt(const QString& name, qint64 value) { ZFB_FOR_NAME(setInt(i, value)); }
void Query::setDouble(const QString& name, double value) { ZFB_FOR_NAME(setDouble(i, value)); }
void Query::setText(const QString& name, const QString& value) { ZFB_FOR_NAME(setText(i, value)); }
void Query::setDateTime(const QString& name, const QDateTime& value) { ZFB_FOR_NAME(setDateTime(i, value)); }
void Query::setDate(const QString& name, const QDate& value) { ZFB_FOR_NAME(setDate(i, value)); }
void Query::setBlob(const QString& name, const QByteArray& value) { ZFB_FOR_NAME(setBlob(i, value)); }
void Query::setValue(const QString& name, const QVariant& value) { ZFB_FOR_NAME(setValue(i, value)); }

#undef ZFB_FOR_NAME

const Query::Slot& Query::inSlot(int index) const
{
    if (index < 0 || index >= int(m_in.size()))
        throw Error(QStringLiteral("Parameter index %1 out of range").arg(index));
    return m_in[size_t(index)];
}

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
        if (value.size() > qsizetype(s.length)) {
            // Like the server: blanks past the width are dropped, anything else is refused.
            qsizetype n = value.size();
            while (n > qsizetype(s.length) && value.at(n - 1) == QLatin1Char(' '))
                --n;
            if (n > qsizetype(s.length))
                throw Error(truncationMessage() + QStringLiteral(" (") + (m_names.value(index).isEmpty() ? QString::number(index) : m_names[index]) + QLatin1Char(')'));
            setText(index, value.left(n));
            return;
        }
        char* p = slotData(index, true);
        if (s.type == SQL_VARYING) {
            const int n = toCp1251(value, p + 2, int(s.length));
            *reinterpret_cast<unsigned short*>(p) = static_cast<unsigned short>(n);
        } else {
            const int n = toCp1251(value, p, int(s.length));
            std::memset(p + n, ' ', s.length - unsigned(n));
        }
        return;
    }
    case SQL_BLOB:
        writeBlob(index, toCp1251(value));
        return;
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME: {
        QDateTime dt;
        if (!parseDateTime(value, &dt))
            throw Error(QStringLiteral("conversion error from string \"%1\"").arg(value));
        writeTimestamp(index, dt);
        return;
    }
    case SQL_BOOLEAN: {
        const QString t = value.trimmed().toLower();
        writeInt(index, (t == QLatin1String("true") || t == QLatin1String("1")) ? 1 : 0);
        return;
    }
    default: {
        double d = 0;
        if (!parseNumber(value, &d))
            throw Error(QStringLiteral("conversion error from string \"%1\"").arg(value));
        if (s.scale == 0 && (s.type == SQL_SHORT || s.type == SQL_LONG || s.type == SQL_INT64)) {
            if (d != std::floor(d))
                throw Error(QStringLiteral("conversion error from string \"%1\"").arg(value));
            writeInt(index, qint64(d));
        } else {
            writeDouble(index, d);
        }
        return;
    }
    }
}

void Query::setDateTime(int index, const QDateTime& value)
{
    ensurePrepared();
    if (!value.isValid())
        setNull(index);
    else
        writeTimestamp(index, value);
}

void Query::setDate(int index, const QDate& value)
{
    setDateTime(index, value.isValid() ? QDateTime(value, QTime(0, 0)) : QDateTime());
}

void Query::setBlob(int index, const QByteArray& value)
{
    ensurePrepared();
    writeBlob(index, value);
}

void Query::setValue(int index, const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        setNull(index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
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
        setDateTime(index, QDateTime(QDate(1858, 11, 17), value.toTime()));
        return;
    case QMetaType::QByteArray:
        setBlob(index, value.toByteArray());
        return;
    default:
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
        if (s.scale < 0 && -s.scale <= 18)
            v = value * kPow10[-s.scale];
        char* p = slotData(index, true);
        if (s.type == SQL_SHORT) {
            if (v < -32768 || v > 32767)
                throw Error(truncationMessage());
            *reinterpret_cast<qint16*>(p) = qint16(v);
        } else if (s.type == SQL_LONG) {
            if (v < INT32_MIN || v > INT32_MAX)
                throw Error(truncationMessage());
            *reinterpret_cast<qint32*>(p) = qint32(v);
        } else {
            *reinterpret_cast<qint64*>(p) = v;
        }
        return;
    }
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        writeDouble(index, double(value));
        return;
    case SQL_BOOLEAN:
        *reinterpret_cast<unsigned char*>(slotData(index, true)) = value ? 1 : 0;
        return;
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_BLOB:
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
        *reinterpret_cast<float*>(slotData(index, true)) = float(value);
        return;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        *reinterpret_cast<double*>(slotData(index, true)) = value;
        return;
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        const double scaled = s.scale < 0 && -s.scale <= 18 ? value * double(kPow10[-s.scale]) : value;
        const qint64 v = std::llround(scaled);
        const int scale = s.scale;
        // writeInt would scale again: write the scaled value with the slot's width.
        char* p = slotData(index, true);
        if (s.type == SQL_SHORT) {
            if (v < -32768 || v > 32767) throw Error(truncationMessage());
            *reinterpret_cast<qint16*>(p) = qint16(v);
        } else if (s.type == SQL_LONG) {
            if (v < INT32_MIN || v > INT32_MAX) throw Error(truncationMessage());
            *reinterpret_cast<qint32*>(p) = qint32(v);
        } else {
            *reinterpret_cast<qint64*>(p) = v;
        }
        Q_UNUSED(scale);
        return;
    }
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_BLOB:
        setText(index, QString::number(value, 'g', 15));
        return;
    case SQL_BOOLEAN:
        *reinterpret_cast<unsigned char*>(slotData(index, true)) = value != 0 ? 1 : 0;
        return;
    default:
        throw Error(QStringLiteral("Cannot bind a number to parameter %1").arg(index));
    }
}

void Query::writeTimestamp(int index, const QDateTime& value)
{
    const Slot& s = inSlot(index);
    const ISC_DATE date = ISC_DATE(value.date().toJulianDay() - kMjdOffset);
    const ISC_TIME time = ISC_TIME(value.time().msecsSinceStartOfDay()) * 10;
    switch (s.type) {
    case SQL_TIMESTAMP: {
        auto* ts = reinterpret_cast<ISC_TIMESTAMP*>(slotData(index, true));
        ts->timestamp_date = date;
        ts->timestamp_time = time;
        return;
    }
    case SQL_TYPE_DATE:
        *reinterpret_cast<ISC_DATE*>(slotData(index, true)) = date;
        return;
    case SQL_TYPE_TIME:
        *reinterpret_cast<ISC_TIME*>(slotData(index, true)) = time;
        return;
    case SQL_TEXT:
    case SQL_VARYING:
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
    if (s.type == SQL_TEXT || s.type == SQL_VARYING) {
        if (bytes.size() > qsizetype(s.length))
            throw Error(truncationMessage());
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
    Status st;
    ISC_QUAD id{};
    IBlob* blob = m_tr->database().attachment()->createBlob(&st, m_tr->handle(), &id, 0, nullptr);
    st.check();
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0 && !st.failed()) {
        const unsigned chunk = unsigned(std::min<qsizetype>(left, 32768));
        blob->putSegment(&st, chunk, data);
        data += chunk;
        left -= chunk;
    }
    if (st.failed()) {
        Status st2;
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
    std::memcpy(slotData(index, true), &id, sizeof id);
}

QByteArray Query::readBlob(const void* quad) const
{
    Status st;
    ISC_QUAD id;
    std::memcpy(&id, quad, sizeof id);
    IBlob* blob = m_tr->database().attachment()->openBlob(&st, m_tr->handle(), &id, 0, nullptr);
    st.check();
    QByteArray out;
    char buffer[32768];
    for (;;) {
        unsigned len = 0;
        const int rc = blob->getSegment(&st, sizeof buffer, buffer, &len);
        if (rc == IStatus::RESULT_OK || rc == IStatus::RESULT_SEGMENT)
            out.append(buffer, len);
        else
            break;
    }
    if (st.failed()) {
        blob->release();
        st.check();
    }
    blob->close(&st);
    if (st.failed())
        blob->release();
    return out;
}

void Query::execute()
{
    ensurePrepared();
    close();
    if (m_stmtType == isc_info_sql_stmt_select || m_stmtType == isc_info_sql_stmt_select_for_upd) {
        open();
        return;
    }
    Status st;
    ITransaction* tra = m_tr->handle();
    const bool outputs = !m_outSlots.empty();
    S(m_stmt)->execute(&st, tra, M(m_inMeta), m_inBuf.data(), outputs ? M(m_outMeta) : nullptr,
                       outputs ? m_outBuf.data() : nullptr);
    st.check();
    m_hasRow = outputs;
    m_rowsAffectedKnown = false;
}

qint64 Query::rowsAffected() const
{
    if (!m_rowsAffectedKnown) {
        m_rowsAffectedKnown = true;
        m_rowsAffected = 0;
        if (m_stmt) {
            Status st;
            m_rowsAffected = qint64(S(m_stmt)->getAffectedRecords(&st));
            if (st.failed())
                m_rowsAffected = 0;
        }
    }
    return m_rowsAffected;
}

void Query::open()
{
    ensurePrepared();
    close();
    Status st;
    ITransaction* tra = m_tr->handle();
    IResultSet* rs = S(m_stmt)->openCursor(&st, tra, M(m_inMeta), m_inBuf.data(), M(m_outMeta), 0);
    st.check();
    m_cursor = rs;
    m_eof = false;
    m_rowsAffected = 0;
    m_rowsAffectedKnown = true;
}

bool Query::next()
{
    if (!m_cursor) {
        m_hasRow = false;
        return false;
    }
    Status st;
    const int rc = R(m_cursor)->fetchNext(&st, m_outBuf.data());
    if (st.failed()) {
        m_hasRow = false;
        st.check();
    }
    if (rc == IStatus::RESULT_OK) {
        m_hasRow = true;
        return true;
    }
    m_hasRow = false;
    m_eof = true;
    close();
    return false;
}

void Query::close()
{
    if (!m_cursor)
        return;
    Status st;
    R(m_cursor)->close(&st);
    if (st.failed())
        R(m_cursor)->release();
    m_cursor = nullptr;
}

void Query::closeByTransaction()
{
    try {
        close();
    } catch (...) {
    }
    m_hasRow = false;
}

void Query::releaseByDatabase()
{
    closeByTransaction();
    unprepare();
}

void Query::forgetTransaction()
{
    releaseByDatabase();
    m_tr = nullptr;
}

const ColumnInfo& Query::column(int index) const
{
    const_cast<Query*>(this)->ensurePrepared();
    if (index < 0 || index >= int(m_out.size()))
        throw Error(QStringLiteral("Column index %1 out of range").arg(index));
    return m_out[size_t(index)];
}

int Query::columnIndex(const QString& name) const
{
    const_cast<Query*>(this)->ensurePrepared();
    return m_outIndex.value(name.toUpper(), -1);
}

int Query::checkedColumn(const QString& name) const
{
    const int i = columnIndex(name);
    if (i < 0)
        throw Error(QStringLiteral("Field '%1' not found").arg(name));
    return i;
}

bool Query::isNull(int index) const
{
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
        if (s.scale != 0)
            return std::llround(asDouble(index));
        return s.type == SQL_SHORT ? *reinterpret_cast<const qint16*>(p)
             : s.type == SQL_LONG  ? *reinterpret_cast<const qint32*>(p)
                                   : *reinterpret_cast<const qint64*>(p);
    case SQL_FLOAT: return std::llround(*reinterpret_cast<const float*>(p));
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return std::llround(*reinterpret_cast<const double*>(p));
    case SQL_BOOLEAN: return *reinterpret_cast<const unsigned char*>(p) ? 1 : 0;
    default: {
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
        const qint64 v = s.type == SQL_SHORT ? *reinterpret_cast<const qint16*>(p)
                       : s.type == SQL_LONG  ? *reinterpret_cast<const qint32*>(p)
                                             : *reinterpret_cast<const qint64*>(p);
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
        const QDateTime dt = asDateTime(index);
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd.MM.yyyy"))
                                        : dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    case SQL_TYPE_TIME:
        return value(index).toTime().toString(QStringLiteral("hh:mm:ss"));
    case SQL_BLOB:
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
    case SQL_TEXT: return QByteArray(p, int(s.length));
    case SQL_VARYING: return QByteArray(p + 2, *reinterpret_cast<const unsigned short*>(p));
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
        if (s.subType == 1)
            return fromCp1251(readBlob(p));
        return readBlob(p);
    }
    return decodeValue(s, p);
}

}  // namespace zfb
