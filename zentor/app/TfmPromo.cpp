/*
 * Builds the support-message dialog: a label, a text edit that takes all spare height, and a
 * right-aligned row with the send and cancel buttons. Send passes the typed text on through
 * sendRequested and leaves the dialog open, while cancel rejects it. Each time the dialog is shown
 * it is moved to the centre of its screen.
 */
#include "zentor/app/TfmPromo.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace zentor {

TfmPromo::TfmPromo(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmPromo"));
    setWindowTitle(QStringLiteral("ОТПРАВКА СООБЩЕНИЯ"));
    auto* lay = new QVBoxLayout(this);
    m_lbMessage = new QLabel(QStringLiteral("Сообщение(не забывайте указывать номер тел.или email)"), this);
    m_lbMessage->setObjectName(QStringLiteral("lbMessage"));
    lay->addWidget(m_lbMessage);
    m_meMessage = new QPlainTextEdit(this);
    m_meMessage->setObjectName(QStringLiteral("meMessage"));
    lay->addWidget(m_meMessage, 1);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_btnSend = new QPushButton(QStringLiteral("Отправить"), this);
    m_btnSend->setObjectName(QStringLiteral("btnSend"));
    // With auto-default off, Enter never presses either button, even when it has focus.
    m_btnSend->setAutoDefault(false);
    m_btnCancel = new QPushButton(QStringLiteral("Отменить"), this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_btnCancel->setAutoDefault(false);
    row->addWidget(m_btnSend);
    row->addWidget(m_btnCancel);
    lay->addLayout(row);

    // The text is read at the moment of the click and is not cleared, so it is still there for a
    // later send.
    connect(m_btnSend, &QPushButton::clicked, this, [this] { emit sendRequested(m_meMessage->toPlainText()); });
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(480, 320);
}

void TfmPromo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Before the dialog has a screen, the primary screen is used; with neither, the position is
    // left unchanged.
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        // The frame geometry includes the window decorations, so the whole window is centred in
        // the screen's available geometry.
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

}  // namespace zentor
