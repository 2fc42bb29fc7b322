/*
 * Holds the result of a SELECT in memory and works on that copy: open() runs the statement through
 * a Query on a borrowed Transaction and stores each row's raw buffer, plus decoded cells where
 * needed. Navigation, filtering and editing then use the stored rows. m_rows keeps rows in storage
 * order, and m_view holds the storage indexes of the rows that pass the filter, so m_cur is a view
 * position. Edits go through m_buffer in Edit or Insert state. post() writes them with the update
 * SQL, either at once or queued in m_pending when cached; applyUpdates() runs the queue and
 * cancelUpdates() undoes it. Without a transaction only the rows given to it exist, and a master
 * reopens its details each time it scrolls.
 */
#include "platform/fb/Dataset.h"

#include "platform/fb/Database.h"
#include "platform/fb/DisplayFormat.h"

#include <cmath>

namespace zfb {

Dataset::Dataset(QObject* parent) : QObject(parent) {}

// The transaction is borrowed; its life token lets tr() notice that it has been destroyed instead
// of using a dangling pointer.
Dataset::Dataset(Transaction* tr, QObject* parent) : QObject(parent), m_tr(tr)
{
    if (m_tr)
        m_trLife = m_tr->lifeToken();
}

Transaction& Dataset::tr() const
{
    if (!m_tr || m_trLife.expired())
        throw Error(QStringLiteral("Dataset has no transaction"));
    return *m_tr;
}

// Unlinks from the master and clears its details' master pointers, so neither side keeps a pointer
// to a freed dataset.
Dataset::~Dataset()
{
    if (m_master)
        std::erase(m_master->m_details, this);
    for (Dataset* d : m_details)
        d->m_master = nullptr;
}

void Dataset::setTransaction(Transaction* tr)
{
    if (tr == m_tr)
        return;
    // Every prepared query is dropped because each was built on the old transaction.
    close();
    m_select.reset();
    m_qInsert.reset();
    m_qModify.reset();
    m_qDelete.reset();
    m_qRefresh.reset();
    m_qGen.reset();
    m_tr = tr;
    m_trLife = tr ? tr->lifeToken() : std::weak_ptr<int>();
}

void Dataset::setSql(const QString& text) { setSqlLines(QStringList{text}); }

void Dataset::setSqlLines(const QStringList& lines)
{
    if (lines == m_lines)
        return;
    close();
    m_lines = lines;
    // Clearing the prepared text makes open() and paramNames() see a mismatch and prepare the new
    // text.
    if (m_select)
        m_select->setSql(QString());
}

void Dataset::setSqlLine(int n, const QString& line)
{
    if (n < 0)
        return;
    QStringList lines = m_lines;
    while (lines.size() <= n)
        lines << QString();
    lines[n] = line;
    setSqlLines(lines);
}

// Names are stored upper-cased, so setParam("id") and a parameter ":ID" meet.
void Dataset::setParam(const QString& name, const QVariant& value) { m_params[name.toUpper()] = value; }

QVariant Dataset::param(const QString& name) const { return m_params.value(name.toUpper()); }

// Prepares only to learn the names; the query is kept, and open() reuses it while the text and
// parameter check are unchanged.
QStringList Dataset::paramNames()
{
    if (!m_tr)
        return {};
    if (!m_select)
        m_select = std::make_unique<Query>(tr());
    if (m_select->sql() != sqlText() || !m_select->isPrepared()) {
        m_select->setParamCheck(m_paramCheck);
        m_select->prepare(sqlText());
    }
    return m_select->paramNames();
}

void Dataset::setMaster(Dataset* master)
{
    if (m_master)
        std::erase(m_master->m_details, this);
    m_master = master;
    if (m_master)
        m_master->m_details.push_back(this);
}

Field& Dataset::defineField(const QString& name, FieldType type, int size)
{
    // Declaring an existing field again changes its type and size only when given (Unknown and 0
    // keep the old ones), and the same Field is returned.
    if (Field* f = findField(name)) {
        if (type != FieldType::Unknown) f->type = type;
        if (size) f->size = size;
        return *f;
    }
    auto f = std::make_shared<Field>();
    f->name = name;
    f->type = type;
    f->size = size;
    m_declared.push_back(f);
    if (isOpen()) {
        // A late declaration: appended, empty in every row.
        m_fields.push_back(f);
        // Column -1 and from-raw 0 mark a field with no result column, whose value can only come
        // from cells.
        m_colOfField.push_back(-1);
        m_fromRaw.push_back(0);
        m_fieldIndex.insert(name.toUpper(), int(m_fields.size()) - 1);
        // Rows read straight from raw buffers may have no cells; only rows that already have cells
        // get one more. For the others, cellValue's size check returns null for the new field.
        for (Row& r : m_rows)
            if (!r.cells.empty())
                r.cells.emplace_back();
        if (m_state != DatasetState::Browse) {
            m_buffer.emplace_back();
            m_old.emplace_back();
        }
    }
    return *f;
}

Field& Dataset::defineCalcField(const QString& name, FieldType type, int size)
{
    Field& f = defineField(name, type, size);
    f.calculated = true;
    f.readOnly = true;
    return f;
}

Field& Dataset::field(int index)
{
    if (index < 0 || index >= int(m_fields.size()))
        throw Error(QStringLiteral("Field index %1 out of range").arg(index));
    return *m_fields[size_t(index)];
}

const Field& Dataset::field(int index) const { return const_cast<Dataset*>(this)->field(index); }

Field* Dataset::findField(const QString& name)
{
    const QString key = name.toUpper();
    auto it = m_fieldIndex.constFind(key);
    if (it != m_fieldIndex.constEnd())
        return m_fields[size_t(*it)].get();
    for (auto& f : m_declared)
        if (f->name.toUpper() == key)
            return f.get();
    auto a = m_auto.constFind(key);
    return a != m_auto.constEnd() ? a->get() : nullptr;
}

Field& Dataset::field(const QString& name)
{
    Field* f = findField(name);
    if (!f)
        throw Error(QStringLiteral("Field '%1' not found").arg(name));
    return *f;
}

int Dataset::fieldIndex(const QString& name) const { return m_fieldIndex.value(name.toUpper(), -1); }

int Dataset::checkedField(const QString& name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw Error(QStringLiteral("Field '%1' not found").arg(name));
    return i;
}

QStringList Dataset::fieldNames() const
{
    QStringList out;
    for (const auto& f : m_fields)
        out << f->name;
    return out;
}

QStringList Dataset::declaredFieldNames() const
{
    QStringList out;
    for (const auto& f : m_declared)
        out << f->name;
    return out;
}

// Declared fields come first, in their order, each bound to the column columnIndex finds unless
// another field took it. The remaining columns follow as automatic fields. These are kept in
// m_auto across reopens, so a Field reference handed out earlier stays valid. Example: declared
// {PRICE, TOTAL calculated} over columns {ID, PRICE} gives PRICE to column 1, TOTAL to -1 and ID
// to column 0.
void Dataset::buildFields(Query& q)
{
    m_fields.clear();
    m_colOfField.clear();
    m_fieldIndex.clear();
    std::vector<bool> used(size_t(q.columnCount()), false);
    auto add = [&](const std::shared_ptr<Field>& f, int col) {
        m_fieldIndex.insert(f->name.toUpper(), int(m_fields.size()));
        m_fields.push_back(f);
        m_colOfField.push_back(col);
    };
    for (const auto& f : m_declared) {
        int col = -1;
        // A row-number field never reads a column and is never written.
        if (f->rowNumber)
            f->calculated = f->readOnly = true;
        if (!f->calculated) {
            col = q.columnIndex(f->name);
            if (col >= 0 && used[size_t(col)])
                col = -1;
        }
        if (col >= 0) {
            used[size_t(col)] = true;
            const ColumnInfo& c = q.column(col);
            if (f->type == FieldType::Unknown) f->type = c.type;
            if (!f->size) f->size = c.size;
        }
        add(f, col);
    }
    for (int col = 0; col < q.columnCount(); ++col) {
        if (used[size_t(col)])
            continue;
        const ColumnInfo& c = q.column(col);
        const QString key = c.name.toUpper();
        if (m_fieldIndex.contains(key))
            continue;
        std::shared_ptr<Field>& f = m_auto[key];
        if (!f) {
            f = std::make_shared<Field>();
            f->name = c.name;
        }
        f->type = c.type;
        f->size = c.size;
        add(f, col);
    }
}

// During onCalcFields, setValue writes into this row's cells because m_calcRow points at it. The
// previous target is saved and restored, also on an exception, so a calculation started inside
// another one does not lose its place.
void Dataset::calcRow(Row& row, int position)
{
    if (!onCalcFields)
        return;
    if (row.cells.size() < m_fields.size())
        row.cells.resize(m_fields.size());
    Row* saved = m_calcRow;
    const int savedPos = m_calcPos;
    m_calcRow = &row;
    m_calcPos = position;
    try {
        onCalcFields(*this);
    } catch (...) {
        m_calcRow = saved;
        m_calcPos = savedPos;
        throw;
    }
    m_calcRow = saved;
    m_calcPos = savedPos;
}

void Dataset::requireOpen(const char* what) const
{
    if (!isOpen())
        throw Error(QStringLiteral("Dataset is closed: cannot %1").arg(QLatin1String(what)));
}

void Dataset::open()
{
    if (isOpen())
        return;
    if (beforeOpen)
        beforeOpen(*this);
    {
        ResetScope reset(*this);
        m_rows.clear();
        // Queued changes survive the reread but no longer point at any row, so cancelUpdates()
        // skips them.
        for (Pending& p : m_pending)
            p.rowId = 0;  // the rows are read afresh: nothing of theirs to take back
        if (m_tr) {
            // The select is built anew when the transaction it was made on is gone.
            if (!m_select || m_trLife.expired())
                m_select = std::make_unique<Query>(tr());
            if (m_select->sql() != sqlText() || !m_select->isPrepared() || m_select->paramCheck() != m_paramCheck) {
                m_select->setParamCheck(m_paramCheck);
                m_select->prepare(sqlText());
            }
            Query& q = *m_select;
            for (const QString& name : q.paramNames()) {
                QVariant v;
                // Example: a detail with "WHERE OWNER_ID = :ID" takes ID from the master's current
                // row when the master has an ID field, otherwise from setParam. A name found in
                // neither is bound as null.
                if (m_master && m_master->isOpen() && m_master->fieldIndex(name) >= 0)
                    v = m_master->value(name);  // the master's row decides, as in any detail
                else if (m_params.contains(name))
                    v = m_params.value(name);
                q.setValue(name, v);
            }
            buildFields(q);
            q.open();
            m_layout = q.rowLayout();
            const int nf = int(m_fields.size());
            m_fromRaw.assign(size_t(nf), 0);
            // Plain columns are decoded later from the raw buffer and need no cells. Cells are
            // built for every row only when some bound column is a blob, a field is calculated, or
            // an onCalcFields handler is set.
            bool needCells = bool(onCalcFields);
            for (int i = 0; i < nf; ++i) {
                const int col = m_colOfField[size_t(i)];
                m_fromRaw[size_t(i)] = col >= 0 && !m_layout.isBlob(col);
                if (!m_fromRaw[size_t(i)])
                    needCells = needCells || col >= 0 || m_fields[size_t(i)]->calculated;
            }
            const int length = int(q.rowBuffer().size());
            while (q.next()) {
                Row r;
                r.id = m_nextId++;
                // The raw buffer is copied per row, and its plain columns are decoded through
                // m_layout only when read.
                r.raw = QByteArray(q.rowBuffer().constData(), length);
                if (needCells) {
                    r.cells.resize(size_t(nf));
                    for (int i = 0; i < nf; ++i) {
                        const int col = m_colOfField[size_t(i)];
                        if (col >= 0 && !m_fromRaw[size_t(i)])
                            r.cells[size_t(i)] = q.value(col);
                    }
                }
                m_rows.push_back(std::move(r));
            }
            q.close();
        } else {
            // Without a transaction only the declared fields exist, none tied to a column, and the
            // row list starts empty.
            m_fields.clear();
            m_colOfField.clear();
            m_fieldIndex.clear();
            for (const auto& f : m_declared) {
                if (f->rowNumber)
                    f->calculated = f->readOnly = true;
                m_fieldIndex.insert(f->name.toUpper(), int(m_fields.size()));
                m_fields.push_back(f);
                m_colOfField.push_back(-1);
            }
            m_fromRaw.assign(m_fields.size(), 0);
            m_layout = RowLayout();
        }
        m_state = DatasetState::Browse;
        // Calculated fields are computed once per row at open, with the storage position as the
        // row number.
        for (int i = 0; i < int(m_rows.size()); ++i)
            calcRow(m_rows[size_t(i)], i);
        rebuildView();
        // The cursor starts on the first visible row with bof set; eof is set only when nothing is
        // visible.
        m_cur = m_view.empty() ? -1 : 0;
        m_bof = true;
        m_eof = m_view.empty();
    }
    emit opened();
    emit stateChanged();
    if (afterOpen)
        afterOpen(*this);
    // One scroll notification at the end reopens open details and runs afterScroll for the new
    // current row.
    scrolled();
}

void Dataset::close()
{
    if (!isOpen())
        return;
    if (beforeClose)
        beforeClose(*this);
    {
        ResetScope reset(*this);
        m_state = DatasetState::Inactive;
        m_rows.clear();
        m_view.clear();
        m_buffer.clear();
        m_old.clear();
        m_cur = -1;
        m_eof = m_bof = true;
    }
    emit closedSignal();
    emit stateChanged();
    if (afterClose)
        afterClose(*this);
}

void Dataset::refresh()
{
    if (!isOpen()) {
        open();
        return;
    }
    checkBrowseMode();
    if (!m_tr)
        return;  // in memory: the rows are the data, there is nothing to re-read
    // After the reread the current row is found again by its key value when a key field is set,
    // otherwise by its old position clamped to the new row count. m_disable holds back scroll
    // notifications, so listeners see a single scroll at the end.
    const int keyIndex = fieldIndex(m_keyField);
    const QVariant key = keyIndex >= 0 && m_cur >= 0 ? value(keyIndex) : QVariant();
    const int pos = m_cur;
    ++m_disable;
    try {
        ResetScope reset(*this);
        close();
        open();
        if (!(key.isValid() && locate(m_keyField, key)))
            moveTo(std::min(pos, recordCount() - 1), false);
    } catch (...) {
        --m_disable;
        throw;
    }
    --m_disable;
    scrolled();
}

// The filter receives storage indexes, not view positions.
void Dataset::rebuildView()
{
    m_view.clear();
    m_view.reserve(m_rows.size());
    for (int i = 0; i < int(m_rows.size()); ++i)
        if (!m_filter || m_filter(*this, i))
            m_view.push_back(i);
}

void Dataset::moveTo(int row, bool notify)
{
    if (m_view.empty()) {
        m_cur = -1;
        m_eof = m_bof = true;
        return;
    }
    // Positions outside the view are clamped: moveTo(10) with 3 visible rows lands on row 2.
    row = std::clamp(row, 0, int(m_view.size()) - 1);
    const bool changed = row != m_cur;
    m_cur = row;
    if (changed && notify)
        scrolled();
}

void Dataset::scrolled()
{
    // While controls are disabled nothing is announced; enableControls() sends one scroll when the
    // count returns to zero.
    if (m_disable > 0)
        return;
    emit currentRowChanged(m_cur);
    reopenDetails();
    if (afterScroll)
        afterScroll(*this);
}

void Dataset::reopenDetails()
{
    for (Dataset* d : m_details) {
        if (!d->isOpen())
            continue;
        d->checkBrowseMode();  // an edit of the detail row is saved, not dropped
        d->close();
        d->open();
    }
}

// Leaving Edit or Insert posts the buffer when a value was set and cancels otherwise, so moving
// away keeps real edits and drops untouched new rows.
void Dataset::checkBrowseMode()
{
    if (m_state == DatasetState::Edit || m_state == DatasetState::Insert) {
        if (m_modified)
            post();
        else
            cancel();
    }
}

void Dataset::setCurrentRow(int row)
{
    requireOpen("move");
    checkBrowseMode();
    m_bof = m_eof = false;
    moveTo(row);
}

void Dataset::first()
{
    requireOpen("move");
    checkBrowseMode();
    moveTo(0);
    m_bof = true;
    m_eof = m_view.empty();
}

void Dataset::last()
{
    requireOpen("move");
    checkBrowseMode();
    moveTo(int(m_view.size()) - 1);
    m_eof = true;
    m_bof = m_view.empty();
}

void Dataset::next()
{
    requireOpen("move");
    checkBrowseMode();
    // At the last row, next() only sets eof and stays where it is, and prior() does the same with
    // bof at the first row. A loop "while (!eof) { ...; next(); }" therefore visits each visible
    // row once.
    if (m_cur + 1 >= int(m_view.size())) {
        m_eof = true;
        return;
    }
    m_bof = false;
    moveTo(m_cur + 1);
    m_eof = false;
}

void Dataset::prior()
{
    requireOpen("move");
    checkBrowseMode();
    if (m_cur <= 0) {
        m_bof = true;
        return;
    }
    m_eof = false;
    moveTo(m_cur - 1);
    m_bof = false;
}

void Dataset::moveBy(int delta)
{
    // Stops at either end: moveBy(5) from the second of three rows ends on the third with eof set.
    for (; delta > 0 && !m_eof; --delta) next();
    for (; delta < 0 && !m_bof; ++delta) prior();
}

Dataset::Bookmark Dataset::bookmark() const
{
    // Bookmarks are row ids, drawn from an increasing counter, so they survive filtering, inserts
    // and deletes of other rows; 0 is returned when there is no current row.
    return m_cur >= 0 ? m_rows[size_t(m_view[size_t(m_cur)])].id : 0;
}

bool Dataset::bookmarkValid(Bookmark b) const
{
    for (int i : m_view)
        if (m_rows[size_t(i)].id == b)
            return true;
    return false;
}

// Only the current view is searched, so a row hidden by the filter is not found.
bool Dataset::gotoBookmark(Bookmark b)
{
    for (int v = 0; v < int(m_view.size()); ++v)
        if (m_rows[size_t(m_view[size_t(v)])].id == b) {
            checkBrowseMode();
            m_bof = m_eof = false;
            moveTo(v);
            return true;
        }
    return false;
}

void Dataset::disableControls() { ++m_disable; }

void Dataset::enableControls()
{
    if (m_disable > 0 && --m_disable == 0)
        scrolled();
}

bool Dataset::locate(const QString& name, const QVariant& wanted, bool caseInsensitive, bool partialKey)
{
    requireOpen("locate");
    const int fi = checkedField(name);
    const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // Matching rules: a null wanted matches only null cells, and a wanted date matches a date or
    // the date part of a timestamp. Text comparison is used when the search is case-insensitive or
    // partial or wanted is a string. Numbers compare as doubles, so 5 matches 5.0; anything else
    // uses QVariant equality.
    const bool textual = caseInsensitive || partialKey || wanted.typeId() == QMetaType::QString;
    const QString wantedText = wanted.toString();
    for (int v = 0; v < int(m_view.size()); ++v) {
        const QVariant have = cellValue(m_rows[size_t(m_view[size_t(v)])], fi);
        bool match;
        if (!wanted.isValid())
            match = !have.isValid();
        else if (!have.isValid())
            match = false;
        else if (wanted.typeId() == QMetaType::QDate && (have.typeId() == QMetaType::QDateTime || have.typeId() == QMetaType::QDate))
            match = (have.typeId() == QMetaType::QDate ? have.toDate() : have.toDateTime().date()) == wanted.toDate();
        else if (textual) {
            const QString t = have.toString();
            match = partialKey ? t.startsWith(wantedText, cs) : t.compare(wantedText, cs) == 0;
        } else if (isNumeric(have) && isNumeric(wanted))
            match = have.toDouble() == wanted.toDouble();
        else
            match = have == wanted;
        if (match) {
            checkBrowseMode();
            m_bof = m_eof = false;
            moveTo(v);
            return true;
        }
    }
    return false;
}

bool Dataset::locateName(const QString& name, const QString& text)
{
    if (!locate(name, text, true, true))
        return false;
    // After a partial match on text, a second search for text followed by '_' moves to such a row
    // when one exists, and otherwise leaves the first match in place.
    locate(name, text + QLatin1Char('_'), true, true);
    return true;
}

QVariant Dataset::cellValue(const Row& row, int fi) const
{
    // Full rows (posted or inserted) and fields not readable from raw keep their values in cells;
    // other fields are decoded from the raw buffer on each read.
    if (row.full || !m_fromRaw[size_t(fi)])
        return size_t(fi) < row.cells.size() ? row.cells[size_t(fi)] : QVariant();
    return m_layout.value(row.raw.constData(), m_colOfField[size_t(fi)]);
}

std::vector<QVariant> Dataset::materialize(const Row& row) const
{
    std::vector<QVariant> out(m_fields.size());
    for (int i = 0; i < int(out.size()); ++i)
        out[size_t(i)] = cellValue(row, i);
    return out;
}

QVariant Dataset::currentValue(int fi) const
{
    // Counted from 1: the position being calculated during onCalcFields, otherwise the current
    // view position.
    if (m_fields[size_t(fi)]->rowNumber)
        return m_calcRow ? m_calcPos + 1 : (m_cur < 0 ? QVariant() : QVariant(m_cur + 1));
    // During a calculation every read targets the row being calculated, not the cursor's row.
    if (m_calcRow)
        return cellValue(*m_calcRow, fi);
    // While editing or inserting, reads see the edit buffer.
    if (m_state == DatasetState::Edit || m_state == DatasetState::Insert)
        return size_t(fi) < m_buffer.size() ? m_buffer[size_t(fi)] : QVariant();
    if (m_cur < 0)
        return QVariant();
    return cellValue(m_rows[size_t(m_view[size_t(m_cur)])], fi);
}

QVariant Dataset::value(int index) const
{
    if (index < 0 || index >= int(m_fields.size()))
        throw Error(QStringLiteral("Field index %1 out of range").arg(index));
    return currentValue(index);
}

QVariant Dataset::value(const QString& name) const { return value(checkedField(name)); }

QVariant Dataset::oldValue(const QString& name) const
{
    const int i = checkedField(name);
    if (m_state == DatasetState::Edit || m_state == DatasetState::Insert)
        return m_old.size() > size_t(i) ? m_old[size_t(i)] : QVariant();
    return value(i);
}

QString Dataset::asString(const QString& name) const
{
    const QVariant v = value(name);
    if (!v.isValid())
        return QString();
    if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)
        return formatValue(v, QString());
    // Doubles are printed with 15 significant digits, so 0.1 + 0.2 shows as 0.3.
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

qint64 Dataset::asInt(const QString& name) const
{
    const QVariant v = value(name);
    if (!v.isValid())
        return 0;
    // Doubles round to the nearest integer, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (v.typeId() == QMetaType::Double)
        return std::llround(v.toDouble());
    bool ok = false;
    const qint64 r = v.toLongLong(&ok);
    if (!ok)
        throw Error(QStringLiteral("'%1' is not a valid integer value").arg(v.toString()));
    return r;
}

double Dataset::asDouble(const QString& name) const
{
    const QVariant v = value(name);
    if (!v.isValid())
        return 0;
    bool ok = false;
    QString t;
    double r = v.toDouble(&ok);
    // Text with a decimal comma is accepted: " 12,5 " is trimmed and read as 12.5.
    if (!ok) {
        t = v.toString().trimmed();
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        r = t.toDouble(&ok);
        if (!ok)
            throw Error(QStringLiteral("'%1' is not a valid floating point value").arg(v.toString()));
    }
    return r;
}

QDateTime Dataset::asDateTime(const QString& name) const
{
    const QVariant v = value(name);
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    return v.toDateTime();
}

QString Dataset::displayText(int index) const
{
    const Field& f = field(index);
    const QVariant v = value(index);
    if (f.getText)
        return f.getText(v);
    return formatValue(v, f.displayFormat);
}

QVariant Dataset::rowValue(int row, int index) const
{
    // Only the row under edit shows the buffer; a row being inserted is not in the view yet, so in
    // Insert state the cursor's stored row is shown.
    if (row == m_cur && (m_state == DatasetState::Edit))
        return value(index);
    if (row < 0 || row >= int(m_view.size()) || index < 0 || index >= int(m_fields.size()))
        return QVariant();
    if (m_fields[size_t(index)]->rowNumber)
        return row + 1;
    return cellValue(m_rows[size_t(m_view[size_t(row)])], index);
}

QString Dataset::rowDisplayText(int row, int index) const
{
    const Field& f = field(index);
    const QVariant v = rowValue(row, index);
    if (f.getText)
        return f.getText(v);
    return formatValue(v, f.displayFormat);
}

QVariant Dataset::storedValue(int storedRow, int index) const
{
    if (storedRow < 0 || storedRow >= int(m_rows.size()) || index < 0 || index >= int(m_fields.size()))
        return QVariant();
    return cellValue(m_rows[size_t(storedRow)], index);
}

// In memory any change is allowed; with a transaction, at least one write statement must be set.
bool Dataset::canModify() const
{
    if (m_readOnly)
        return false;
    if (!m_tr)
        return true;
    return !m_update.insert.isEmpty() || !m_update.modify.isEmpty() || !m_update.remove.isEmpty();
}

void Dataset::edit()
{
    requireOpen("edit");
    if (m_state == DatasetState::Edit || m_state == DatasetState::Insert)
        return;
    if (m_cur < 0)
        throw Error(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (m_readOnly)
        throw Error(QStringLiteral("Cannot modify a read-only dataset"));
    if (beforeEdit)
        beforeEdit(*this);
    // The buffer and the old values both start as a full copy of the row, so OLD_ parameters see
    // the values from before the edit.
    m_buffer = materialize(m_rows[size_t(m_view[size_t(m_cur)])]);
    m_old = m_buffer;
    m_modified = false;
    m_state = DatasetState::Edit;
    emit stateChanged();
}

void Dataset::beginInsert(bool atEnd)
{
    requireOpen("insert");
    checkBrowseMode();
    if (m_readOnly)
        throw Error(QStringLiteral("Cannot modify a read-only dataset"));
    if (beforeInsert)
        beforeInsert(*this);
    m_buffer.assign(m_fields.size(), QVariant());
    m_old = m_buffer;
    m_modified = false;
    // insert() places the new row at the current view position and append() places it after the
    // last. insert() on view row 2 of 5 puts the new row at 2 and moves the old one to 3.
    m_insertAt = atEnd || m_cur < 0 ? int(m_view.size()) : m_cur;
    m_state = DatasetState::Insert;
    emit stateChanged();
    if (onNewRecord) {
        try {
            onNewRecord(*this);
        } catch (...) {
            // A failing default handler leaves no half-built row behind.
            cancel();
            throw;
        }
        m_modified = false;  // defaults alone do not make the row worth keeping
    }
    if (afterInsert)
        afterInsert(*this);
}

void Dataset::insert() { beginInsert(false); }
void Dataset::append() { beginInsert(true); }

void Dataset::setValue(int index, const QVariant& v)
{
    if (index < 0 || index >= int(m_fields.size()))
        throw Error(QStringLiteral("Field index %1 out of range").arg(index));
    // Inside onCalcFields the value goes straight into the calculated cell, with no change of
    // state.
    if (m_calcRow) {
        m_calcRow->cells[size_t(index)] = v;
        return;
    }
    requireOpen("modify");
    if (m_state == DatasetState::Browse)
        edit();
    const FieldType t = m_fields[size_t(index)]->type;
    const bool emptyText = v.typeId() == QMetaType::QString && v.toString().isEmpty();
    // For fields that are not text, an empty string is stored as null: setting a numeric field to
    // "" gives null rather than "".
    if (emptyText && t != FieldType::Text && t != FieldType::TextBlob && t != FieldType::Unknown)
        m_buffer[size_t(index)] = QVariant();  // an emptied number or date is null
    else
        m_buffer[size_t(index)] = v;
    m_modified = true;
    if (m_state == DatasetState::Edit)
        emit rowChanged(m_cur);  // grids show the edited value at once
}

void Dataset::setValue(const QString& name, const QVariant& v) { setValue(checkedField(name), v); }

void Dataset::setUpdateSql(const UpdateSql& sql)
{
    m_update = sql;
    // Prepared write queries are dropped, so the next write prepares the new text.
    m_qInsert.reset();
    m_qModify.reset();
    m_qDelete.reset();
    m_qRefresh.reset();
}

void Dataset::setGenerator(const QString& generator, const QString& keyField)
{
    m_generator = generator;
    m_keyField = keyField;
}

Query& Dataset::writeQuery(std::unique_ptr<Query>& slot, const QString& sql)
{
    // Called only for its check: it throws when the transaction is gone.
    tr();
    if (!slot)
        slot = std::make_unique<Query>(*m_tr);
    if (slot->sql() != sql)
        slot->setSql(sql);
    return *slot;
}

// Each parameter is looked up in order: a field of that name in the new values, a field named
// after the "OLD_" prefix in the old values, a setParam value, then a field of the open master. A
// name found nowhere is bound as null. "UPDATE T SET P=:PRICE WHERE ID=:OLD_ID" takes PRICE from
// the buffer and ID from before the edit.
void Dataset::bindWriteParams(Query& q, const std::vector<QVariant>& values, const std::vector<QVariant>& old)
{
    for (const QString& name : q.paramNames()) {
        int fi = fieldIndex(name);
        QVariant v;
        if (fi >= 0) {
            v = fi < int(values.size()) ? values[size_t(fi)] : QVariant();
        } else if (name.startsWith(QLatin1String("OLD_")) && (fi = fieldIndex(name.mid(4))) >= 0) {
            v = fi < int(old.size()) ? old[size_t(fi)] : QVariant();
        } else if (m_params.contains(name)) {
            v = m_params.value(name);
        } else if (m_master && m_master->isOpen() && m_master->fieldIndex(name) >= 0) {
            v = m_master->value(name);
        }
        q.setValue(name, v);
    }
}

void Dataset::runWrite(Pending::Kind kind, const std::vector<QVariant>& values, const std::vector<QVariant>& old)
{
    const QString& sql = kind == Pending::Insert ? m_update.insert : kind == Pending::Modify ? m_update.modify : m_update.remove;
    if (sql.trimmed().isEmpty())
        throw Error(kind == Pending::Insert ? QStringLiteral("Cannot insert into this dataset")
                    : kind == Pending::Modify ? QStringLiteral("Cannot modify this dataset")
                                              : QStringLiteral("Cannot delete from this dataset"));
    Query& q = writeQuery(kind == Pending::Insert ? m_qInsert : kind == Pending::Modify ? m_qModify : m_qDelete, sql);
    bindWriteParams(q, values, old);
    q.execute();
}

void Dataset::refreshRow(std::vector<QVariant>& values)
{
    if (m_update.refresh.trimmed().isEmpty())
        return;
    Query& q = writeQuery(m_qRefresh, m_update.refresh);
    // The posted values serve as both new and old. Each returned column overwrites the matching
    // field unless it is calculated, so values set on the server side come back into the row.
    bindWriteParams(q, values, values);
    q.open();
    if (q.next()) {
        for (int c = 0; c < q.columnCount(); ++c) {
            const int fi = fieldIndex(q.column(c).name);
            if (fi >= 0 && !m_fields[size_t(fi)]->calculated)
                values[size_t(fi)] = q.value(c);
        }
    }
    q.close();
}

void Dataset::post()
{
    if (m_state != DatasetState::Edit && m_state != DatasetState::Insert)
        return;
    if (beforePost)
        beforePost(*this);
    const bool inserting = m_state == DatasetState::Insert;
    std::vector<QVariant> values = m_buffer;
    if (m_tr) {
        try {
            // A key is drawn from the generator only for an insert whose key field is still null.
            // It is also written into m_buffer, so a retry after a failed write keeps the same
            // key.
            if (inserting && !m_generator.isEmpty()) {
                const int ki = fieldIndex(m_keyField);
                if (ki >= 0 && !values[size_t(ki)].isValid()) {
                    if (!Database::isIdentifier(m_generator))
                        throw Error(QStringLiteral("Bad generator name: ") + m_generator);
                    Query& g = writeQuery(m_qGen, QStringLiteral("SELECT gen_id(%1,1) FROM RDB$DATABASE").arg(m_generator));
                    g.open();
                    if (!g.next())
                        throw Error(QStringLiteral("No value from generator ") + m_generator);
                    values[size_t(ki)] = g.value(0);
                    g.close();
                    m_buffer[size_t(ki)] = values[size_t(ki)];
                }
            }
            const Pending::Kind kind = inserting ? Pending::Insert : Pending::Modify;
            // Cached mode only queues the change, with a copy of the row as it was for
            // cancelUpdates(); an insert's row id is filled in below, once the new row exists.
            if (m_cached) {
                Pending p{kind, values, m_old, 0, {}, -1};
                if (!inserting) {
                    p.rowId = m_rows[size_t(m_view[size_t(m_cur)])].id;
                    p.before = m_rows[size_t(m_view[size_t(m_cur)])];
                }
                m_pending.push_back(std::move(p));
            } else {
                runWrite(kind, values, m_old);
                refreshRow(values);
            }
        } catch (const Error& e) {
            // On an error the dataset stays in Edit or Insert with its buffer, so the values can
            // be corrected and posted again.
            if (onPostError)
                onPostError(*this, e);
            throw;
        }
    }
    m_state = DatasetState::Browse;
    m_buffer.clear();
    m_old.clear();
    m_modified = false;
    if (inserting) {
        Row r;
        r.id = m_nextId++;
        r.cells = std::move(values);
        r.full = true;
        if (m_cached && m_tr)
            m_pending.back().rowId = r.id;
        // Stored after the row it was inserted before/after, so storage order follows the view.
        const int viewRow = m_insertAt;
        // Example: view {0,2,3}, with row 1 filtered out, and an insert at view position 1. The
        // new row is stored at index 2, the stored indexes at or above 2 shift to give {0,3,4},
        // and 2 goes in at position 1: {0,2,3,4}.
        const int storeAt = viewRow < int(m_view.size()) ? m_view[size_t(viewRow)] : int(m_rows.size());
        emit rowAboutToBeInserted(viewRow);
        m_rows.insert(m_rows.begin() + storeAt, std::move(r));
        for (int& v : m_view)
            if (v >= storeAt) ++v;
        m_view.insert(m_view.begin() + viewRow, storeAt);
        m_cur = viewRow;
        m_bof = m_eof = false;
        try {
            calcRow(m_rows[size_t(storeAt)], viewRow);
        } catch (...) {
            // rowInserted is sent even when the calculation throws, so views that got
            // rowAboutToBeInserted stay in step.
            emit rowInserted(viewRow);
            throw;
        }
        emit rowInserted(viewRow);
    } else {
        Row& row = m_rows[size_t(m_view[size_t(m_cur)])];
        row.cells = std::move(values);
        row.full = true;
        // The row now holds all its values in cells, and the raw buffer, no longer current, is
        // dropped.
        row.raw.clear();
        calcRow(row, m_cur);
        emit rowChanged(m_cur);
    }
    emit stateChanged();
    if (afterPost)
        afterPost(*this);
    if (inserting)
        scrolled();
}

void Dataset::cancel()
{
    if (m_state != DatasetState::Edit && m_state != DatasetState::Insert)
        return;
    const bool editing = m_state == DatasetState::Edit;
    m_state = DatasetState::Browse;
    m_buffer.clear();
    m_old.clear();
    m_modified = false;
    if (editing && m_cur >= 0)
        emit rowChanged(m_cur);  // the grid showed the edit buffer
    emit stateChanged();
}

void Dataset::remove()
{
    requireOpen("delete");
    // Deleting a new row that was never posted only discards it.
    if (m_state == DatasetState::Insert) {
        cancel();
        return;
    }
    // An edit in progress is dropped, not posted, before the delete.
    cancel();
    if (m_cur < 0)
        throw Error(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (m_readOnly)
        throw Error(QStringLiteral("Cannot modify a read-only dataset"));
    if (beforeDelete)
        beforeDelete(*this);
    const int stored = m_view[size_t(m_cur)];
    if (m_tr) {
        const std::vector<QVariant> values = materialize(m_rows[size_t(stored)]);
        try {
            if (m_cached) {
                // A cached delete keeps the storage index, so cancelUpdates() can put the row back
                // where it was.
                Pending p{Pending::Delete, values, values, 0, {}, -1};
                p.rowId = m_rows[size_t(stored)].id;
                p.before = m_rows[size_t(stored)];
                p.storedAt = stored;
                m_pending.push_back(std::move(p));
            } else
                runWrite(Pending::Delete, values, values);
        } catch (const Error& e) {
            if (onDeleteError)
                onDeleteError(*this, e);
            throw;
        }
    }
    const int removedView = m_cur;
    emit rowAboutToBeRemoved(removedView);
    m_rows.erase(m_rows.begin() + stored);
    m_view.erase(m_view.begin() + removedView);
    // Storage indexes above the removed one shift down by one. The cursor keeps its view position,
    // or moves to the new last row when it was on the last.
    for (int& v : m_view)
        if (v > stored) --v;
    if (m_view.empty()) {
        m_cur = -1;
        m_eof = m_bof = true;
    } else {
        m_cur = std::min(removedView, int(m_view.size()) - 1);
    }
    emit rowRemoved(removedView);
    if (afterDelete)
        afterDelete(*this);
    scrolled();
}

void Dataset::applyUpdates()
{
    checkBrowseMode();
    // Runs queued writes oldest first and removes each only after it succeeds, so after an error
    // the failed write and every later one stay queued.
    while (!m_pending.empty()) {
        Pending& p = m_pending.front();
        runWrite(p.kind, p.values, p.old);
        m_pending.erase(m_pending.begin());
    }
}

void Dataset::cancelUpdates()
{
    cancel();
    if (m_pending.empty())
        return;
    if (!isOpen()) {
        m_pending.clear();
        return;
    }
    const Bookmark mark = bookmark();
    const int pos = m_cur;
    {
        ResetScope reset(*this);
        auto storedIndex = [this](quint64 id) {
            for (int i = 0; i < int(m_rows.size()); ++i)
                if (m_rows[size_t(i)].id == id)
                    return i;
            return -1;
        };
        // Newest first, so every change is taken back on the rows exactly as it left them.
        for (auto p = m_pending.rbegin(); p != m_pending.rend(); ++p) {
            // Changes with no row id (queued before a reopen) match no row and are skipped, but
            // they are still discarded below.
            if (!p->rowId)
                continue;
            const int i = storedIndex(p->rowId);
            if (p->kind == Pending::Insert) {
                if (i >= 0)
                    m_rows.erase(m_rows.begin() + i);
            } else if (p->kind == Pending::Modify) {
                if (i >= 0)
                    m_rows[size_t(i)] = std::move(p->before);
            } else if (i < 0) {
                // A deleted row goes back at its old storage index, clamped to the current row
                // count.
                m_rows.insert(m_rows.begin() + std::clamp(p->storedAt, 0, int(m_rows.size())), std::move(p->before));
            }
        }
        m_pending.clear();
        rebuildView();
        m_cur = -1;
        // The cursor returns to the bookmarked row when it still exists, otherwise to the old
        // position clamped to the view.
        for (int v = 0; v < int(m_view.size()) && m_cur < 0; ++v)
            if (m_rows[size_t(m_view[size_t(v)])].id == mark)
                m_cur = v;
        if (m_cur < 0 && !m_view.empty())
            m_cur = std::clamp(pos, 0, int(m_view.size()) - 1);
        m_bof = m_eof = m_view.empty();
    }
    scrolled();
}

void Dataset::setFilter(std::function<bool(const Dataset&, int row)> predicate)
{
    // An open dataset settles any edit before the filter changes; a closed one only stores the
    // predicate for its next open.
    if (isOpen())
        checkBrowseMode();
    if (!isOpen()) {
        m_filter = std::move(predicate);
        return;
    }
    {
        ResetScope reset(*this);
        m_filter = std::move(predicate);
        rebuildView();
        m_cur = m_view.empty() ? -1 : 0;
        m_bof = true;
        m_eof = m_view.empty();
    }
    scrolled();
}

void Dataset::setFilterContains(const QString& name, const QString& text)
{
    if (text.isEmpty()) {
        clearFilter();
        return;
    }
    const QString key = name;
    // The field is looked up by name on each call, so the filter still works after a reopen
    // changes field positions, and rows hide when the field is absent. A row passes when the text
    // of its value contains the given text, ignoring case.
    setFilter([key, text](const Dataset& ds, int row) {
        const int fi = ds.fieldIndex(key);
        return fi >= 0 && ds.storedValue(row, fi).toString().contains(text, Qt::CaseInsensitive);
    });
}

// An empty predicate lets every row through when the view is rebuilt.
void Dataset::clearFilter() { setFilter({}); }

}  // namespace zfb
