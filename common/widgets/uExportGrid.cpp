// The window forms of the exports: a grid as shown, and the exports over a log pane and a
// progress bar.

#include "common/uExport.h"
#include "common/widgets/WidgetFeedback.h"

#include <QHeaderView>
#include <QTableView>

bool fExportDBGridToExcel(QTableView* grid, QPlainTextEdit* pane)
{
    // The feedback lives only for this call. It writes the export's log lines to the pane, uses no
    // progress bar and keeps the window responsive every 100 ms.
    zentor::WidgetFeedback feedback(pane);
    QAbstractItemModel* model = grid ? grid->model() : nullptr;
    // The grid's columns as shown: visual order, hidden ones left out.
    QList<zexport::GridColumn> columns;
    if (model) {
        const QHeaderView* header = grid->horizontalHeader();
        for (int visual = 0, count = model->columnCount(); visual < count; ++visual) {
            // Walking visual positions and mapping each one to its logical column keeps the order
            // the user dragged the columns into. Without a header, the model's order is used.
            const int logical = header ? header->logicalIndex(visual) : visual;
            // logicalIndex gives -1 for a position it cannot map, and that position is skipped
            // like a hidden column.
            if (logical < 0 || grid->isColumnHidden(logical))
                continue;
            columns.append({logical, model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString()});
        }
    }
    // A null grid still reaches the shared export, with no model, no columns and an empty name.
    return fExportModelToExcel(model, columns, grid ? grid->objectName() : QString(), feedback);
}

bool fExportSQLToExcelCSV(const QString& sql, const QString& fileName, const QString& format, const QString& appExe,
                          QPlainTextEdit* pane, QProgressBar* progress, zfb::Dataset& query,
                          const QHash<QString, QVariant>& params)
{
    // The overloads below do the same: each wraps the pane and the bar in a feedback and calls the
    // feedback form of the export.
    zentor::WidgetFeedback feedback(pane, progress);
    return fExportSQLToExcelCSV(sql, fileName, format, appExe, feedback, query, params);
}

bool fExportBlank1Excel(const QString& targetPath, const QString& blankPath, qint64 orderId, QPlainTextEdit* pane,
                        zfb::Dataset& items, zfb::Dataset& firm)
{
    zentor::WidgetFeedback feedback(pane);
    return fExportBlank1Excel(targetPath, blankPath, orderId, feedback, items, firm);
}

bool fExportPrice(const QString& supplier, zfb::Dataset& settings, zfb::Dataset& query, QProgressBar* progress,
                  QPlainTextEdit* pane, bool markup)
{
    zentor::WidgetFeedback feedback(pane, progress);
    return fExportPrice(supplier, settings, query, feedback, markup);
}
