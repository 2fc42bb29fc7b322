#pragma once
// The message to the maker's technical support: a text field and "Отправить" /
// "Отменить". The window is created at start and lives until exit; it is shown modally on
// demand, centred on the screen. The text stays after sending and after closing, so a
// message can be sent again or completed.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zentor {

class TfmPromo : public QDialog {
    Q_OBJECT
public:
    explicit TfmPromo(QWidget* parent = nullptr);

    QPlainTextEdit* message() const { return m_meMessage; }
    QPushButton* sendButton() const { return m_btnSend; }
    QPushButton* cancelButton() const { return m_btnCancel; }

signals:
    // "Отправить": the typed text; the window stays open.
    void sendRequested(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_lbMessage = nullptr;
    QPlainTextEdit* m_meMessage = nullptr;
    QPushButton* m_btnSend = nullptr;
    QPushButton* m_btnCancel = nullptr;
};

}  // namespace zentor
