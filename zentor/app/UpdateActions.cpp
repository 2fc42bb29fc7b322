/*
 * Connects three actions of the main window, and the send signal of the promo dialog, to the
 * update, help and support-message work. Each handler runs its work through guarded, with the main
 * window's feedback as the log target. The constructor enables the three actions and installs the
 * desktop file opener. setOpener may replace that opener later, and help always uses the current
 * one.
 */
#include "zentor/app/UpdateActions.h"

#include "common/uLogFile.h"
#include "common/widgets/ActionGuard.h"
#include "platform/os/Os.h"
#include "zentor/app/TfmMain.h"
#include "zentor/app/TfmPromo.h"
#include "zentor/app/uConfig.h"

#include <QAction>
#include <QCoreApplication>

#include <exception>

namespace zentor {

UpdateActions::UpdateActions(TfmMain& main, TfmPromo& promo, const InstallSettings& install,
                             const QString& programFolder, std::function<int()> language, QObject* parent)
    : QObject(parent), m_main(main), m_promo(promo), m_install(install), m_programFolder(programFolder),
      m_language(std::move(language))
{
    // An empty opener selects the desktop handler, so help works before any other setOpener call.
    setOpener({});
    auto wire = [this](const char* name, void (UpdateActions::*handler)()) {
        QAction* a = m_main.action(QLatin1String(name));
        // Each name must be an action of the main window, because action() returns nullptr
        // otherwise and the result is used directly.
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, handler);
    };
    wire("aUpdateInternet", &UpdateActions::aUpdateInternetExecute);
    wire("aHelp", &UpdateActions::aHelpExecute);
    wire("aSendMesage", &UpdateActions::aSendMesageExecute);
    connect(&m_promo, &TfmPromo::sendRequested, this, &UpdateActions::send);
}

void UpdateActions::setOpener(FileOpener open)
{
    // A null function is replaced by one that opens the path with the desktop's handler.
    m_open = open ? std::move(open) : FileOpener([](const QString& path) { return zos::openWithDesktop(path); });
}

void UpdateActions::aUpdateInternetExecute()
{
    Feedback& fb = m_main.feedback();
    guarded(logTo(fb, true), [&] {
        Restart restart;
        // The restart gets the same arguments without the program path, plus this process's id so
        // the new program can wait for it to end.
        restart.arguments = QCoreApplication::arguments().mid(1);
        restart.waitForPid = QCoreApplication::applicationPid();
        const SelfUpdate result = fUpdateInternet(m_install, QCoreApplication::applicationFilePath(), &restart, fb);
        // NotInstalled leaves the program running. Any other result ends it, and close() comes
        // before quit() so the window's close handling runs first.
        if (result == SelfUpdate::NotInstalled)
            return;
        // The program ends at once; closing the main window saves the settings.
        m_main.close();
        QCoreApplication::quit();
    });
}

void UpdateActions::aHelpExecute()
{
    Feedback& fb = m_main.feedback();
    // The language is asked for on every trigger, so a change in the live settings applies to the
    // next help request.
    guarded(logTo(fb, true), [&] { fShowHelp(m_install, m_programFolder, m_language(), m_open, fb); });
}

// exec blocks until the dialog closes; sends made meanwhile arrive through sendRequested.
void UpdateActions::aSendMesageExecute() { m_promo.exec(); }

bool UpdateActions::send(const QString& text)
{
    Feedback& fb = m_main.feedback();
    bool sent = false;
    // If the lambda does not finish, sent keeps its false value and the call reports not sent.
    guarded(logTo(fb, true), [&] { sent = fSendSupportMessage(m_install, text, fb); });
    return sent;
}

}  // namespace zentor
