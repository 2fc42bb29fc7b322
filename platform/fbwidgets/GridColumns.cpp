/*
 * Saves and restores a grid's column layout through an IniFile, and fits column widths to their
 * contents. Saving writes one section per model column in model order. Loading matches sections to
 * columns by field name and applies width and visibility, plus font and colours for a
 * DatasetModel, then moves sections to their stored visual positions. fitColumnsOnFirstFill either
 * measures at once or leaves a named child object on the view that waits for the model's first
 * rows and then removes itself.
 */
#include "platform/fbwidgets/GridColumns.h"

#include "platform/fb/Dataset.h"
#include "platform/fb/DatasetModel.h"
#include "platform/ini/IniFile.h"

#include <QColor>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>

#include <algorithm>

namespace zfb {

namespace {
// For a DatasetModel the key is the dataset field behind the column, empty for a column without
// one. For any other model it is the header text, so such layouts match by title.
QString fieldName(const QTableView* view, int column)
{
    if (auto* m = qobject_cast<DatasetModel*>(view->model())) {
        const int fi = m->fieldOfColumn(column);
        return fi >= 0 ? m->dataset()->field(fi).name : QString();
    }
    return view->model()->headerData(column, Qt::Horizontal).toString();
}

// The keys of a column's own look and the roles that carry it.
struct LookKey {
    const char* key;
    int role;
};
// Save and load both loop over this table, so one added pair of INI key and model role is written
// and read back alike.
const LookKey kLookKeys[] = {{"Font", Qt::FontRole}, {"FontColor", Qt::ForegroundRole}, {"Color", Qt::BackgroundRole}};

QString lookText(const QVariant& v, int role)
{
    if (!v.isValid())
        return QString();
    if (role == Qt::FontRole)
        return v.value<QFont>().toString();
    const QColor c = v.value<QColor>();
    // A colour is written as #rrggbb when opaque and as #aarrggbb otherwise, so a half-transparent
    // colour keeps its alpha. An invalid or missing value gives empty text, which the caller
    // skips.
    return c.isValid() ? c.name(c.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb) : QString();
}

QVariant lookValue(const QString& text, int role)
{
    if (role == Qt::FontRole) {
        QFont f;
        return f.fromString(text) ? QVariant(f) : QVariant();
    }
    const QColor c = QColor::fromString(text);
    return c.isValid() ? QVariant(c) : QVariant();
}
}  // namespace

bool saveGridColumns(const QTableView* view, const QString& path, QString* error)
{
    if (!view || !view->model())
        return false;
    zini::IniFile ini;
    const QHeaderView* h = view->horizontalHeader();
    const int n = view->model()->columnCount();
    auto* model = qobject_cast<const DatasetModel*>(view->model());
    ini.writeInteger(QStringLiteral("Columns"), QStringLiteral("Count"), n);
    for (int c = 0; c < n; ++c) {
        const QString s = QStringLiteral("Column%1").arg(c);
        ini.writeString(s, QStringLiteral("FieldName"), fieldName(view, c));
        ini.writeString(s, QStringLiteral("Title"), view->model()->headerData(c, Qt::Horizontal).toString());
        ini.writeInteger(s, QStringLiteral("Width"), h->sectionSize(c));
        // The visual place the user dragged the column to: for example, model column 3 shown first
        // stores Position=0.
        ini.writeInteger(s, QStringLiteral("Position"), h->visualIndex(c));
        ini.writeBool(s, QStringLiteral("Visible"), !h->isSectionHidden(c));
        if (model)
            for (const LookKey& k : kLookKeys) {
                const QString text = lookText(model->columnData(c, k.role), k.role);
                if (!text.isEmpty())
                    ini.writeString(s, QLatin1String(k.key), text);
            }
    }
    return ini.saveAs(path, error);
}

bool loadGridColumns(QTableView* view, const QString& path)
{
    if (!view || !view->model() || !QFileInfo(path).isFile())
        return false;
    const zini::IniFile ini(path);
    QHeaderView* h = view->horizontalHeader();
    const int n = view->model()->columnCount();
    auto* model = qobject_cast<DatasetModel*>(view->model());
    struct Placed { int column; int position; };
    std::vector<Placed> placed;
    bool any = false;
    for (const QString& s : ini.sections()) {
        // The Columns count section also starts with "Column" and is excluded by name. The number
        // in a section's name is never used; columns are matched by FieldName below.
        if (!s.startsWith(QLatin1String("Column"), Qt::CaseInsensitive) || s.compare(QLatin1String("Columns"), Qt::CaseInsensitive) == 0)
            continue;
        const QString name = ini.readString(s, QStringLiteral("FieldName"));
        int column = -1;
        for (int c = 0; c < n; ++c)
            if (fieldName(view, c).compare(name, Qt::CaseInsensitive) == 0) { column = c; break; }
        // A section naming a field this grid lacks is skipped, and the grid's other columns stay
        // as they are.
        if (column < 0)
            continue;
        any = true;
        const int width = ini.readInteger(s, QStringLiteral("Width"), -1);
        if (width > 0)
            h->resizeSection(column, width);
        h->setSectionHidden(column, !ini.readBool(s, QStringLiteral("Visible"), true));
        if (model)
            for (const LookKey& k : kLookKeys) {
                const QString text = ini.readString(s, QLatin1String(k.key));
                if (!text.isEmpty())
                    model->setColumnData(column, k.role, lookValue(text, k.role));
            }
        placed.push_back({column, ini.readInteger(s, QStringLiteral("Position"), column)});
    }
    // Moves are made in ascending order of stored position. A position past the end is clamped:
    // Position=9 in a 5-column grid goes to 4. When n is 0 nothing matches and placed is empty, so
    // the clamp never gets an empty range.
    std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.position < b.position; });
    for (const Placed& p : placed) {
        const int target = std::clamp(p.position, 0, n - 1);
        const int from = h->visualIndex(p.column);
        if (from != target)
            h->moveSection(from, target);
    }
    return any;
}

namespace {

constexpr int kSampleRows = 300;

void fitNow(QTableView* view, int maxWidth)
{
    QHeaderView* h = view->horizontalHeader();
    h->setResizeContentsPrecision(kSampleRows);
    view->resizeColumnsToContents();
    // The titles of selected columns are painted bold: room for that too.
    QFont bold = h->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    for (int c = 0; c < h->count(); ++c) {
        // The 16 pixels are slack beyond the bold title. Contents of 80 px with a 120 px title
        // give 120. Contents of 500 px give maxWidth, 320 by default, and the cap applies to
        // titles too.
        const int title = metrics.horizontalAdvance(view->model()->headerData(c, Qt::Horizontal).toString()) + 16;
        h->resizeSection(c, std::min(std::max(h->sectionSize(c), title), maxWidth));
    }
}

}  // namespace

void fitColumnsOnFirstFill(QTableView* view, int maxWidth)
{
    QAbstractItemModel* model = view ? view->model() : nullptr;
    if (!model)
        return;
    if (model->rowCount() > 0) {
        fitNow(view, maxWidth);
        return;
    }
    // One waiter per grid: it fits on the first fill and goes.
    const char* const name = "fitColumnsOnFirstFill";
    // A second call while a waiter exists does nothing, even with another maxWidth.
    if (view->findChild<QObject*>(QLatin1String(name), Qt::FindDirectChildrenOnly))
        return;
    // The waiter is the view's child, so it dies with the view. It is also the context of the
    // connections below, so they end with it.
    auto* waiter = new QObject(view);
    waiter->setObjectName(QLatin1String(name));
    const QPointer<QAbstractItemModel> watched(model);
    auto filled = [view, waiter, watched, maxWidth] {
        // The model was deleted or the view shows another model now: drop the waiter without
        // fitting.
        if (!watched || view->model() != watched) {
            waiter->deleteLater();
            return;
        }
        if (watched->rowCount() == 0)
            return;
        // deleteLater runs only later, so both directions are disconnected first. Otherwise, for
        // example, a rowsInserted right after the modelReset could fit the columns a second time.
        waiter->disconnect();
        QObject::disconnect(watched, nullptr, waiter, nullptr);
        waiter->deleteLater();
        fitNow(view, maxWidth);
    };
    QObject::connect(model, &QAbstractItemModel::modelReset, waiter, filled);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, waiter, filled);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, waiter, filled);
}

}  // namespace zfb
