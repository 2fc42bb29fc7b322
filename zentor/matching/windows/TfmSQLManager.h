#pragma once
// The SQL console of the maintenance staff: any statement typed by the user is run on the
// workspace. Statements that hold a modifying word (see fIsExecutedStatement) are executed
// and committed (retaining), every other text is opened as a query and its rows shown in
// the grid over the data module's scratch query (ibqTemp). Outcomes, errors included, are
// written to the comment box only; statements that ran are kept in the history list for the
// program run, and selecting one puts it back into the statement box.
// The window is created at start and lives until exit; it is shown modally on demand
// (the main window's shortcut Ctrl+Alt+Q).

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTableWidget;
class TdmPrice;

namespace zentor {

class Feedback;

class TfmSQLManager : public QDialog {
    Q_OBJECT
public:
    explicit TfmSQLManager(QWidget* parent = nullptr);

    void setDataModule(TdmPrice* dm);
    // The main window's log pane, for the traces of a run; none: the log file only.
    void setFeedback(Feedback* feedback) { m_fb = feedback; }

    // The word rule of zentor/matching/uSqlConsole.
    static bool fIsExecutedStatement(const QString& text);

    // "SQL": runs the statement box's text.
    void runStatement();
    // "Очистить": empties the statement box.
    void clearStatement();
    // "Excel": the result grid into a workbook, the comment box as its log.
    void exportToExcel();

    QPlainTextEdit* statementBox() const { return m_meSQL; }
    QTableWidget* historyList() const { return m_sgHistory; }
    QTableView* resultGrid() const { return m_dbgSQL; }
    QPlainTextEdit* commentBox() const { return m_meComment; }
    QLabel* countPanel() const { return m_pnCount; }

private:
    void trace(const QString& line);
    void historySelected(int row);

    TdmPrice* m_dm = nullptr;
    Feedback* m_fb = nullptr;
    QPlainTextEdit* m_meSQL = nullptr;
    QTableWidget* m_sgHistory = nullptr;
    QTableView* m_dbgSQL = nullptr;
    QPlainTextEdit* m_meComment = nullptr;
    QLabel* m_pnCount = nullptr;
};

}  // namespace zentor
