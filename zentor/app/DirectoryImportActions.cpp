/*
 * Wires the directory-import actions of the main window to one handler. The constructor enables
 * and connects each action it finds. The handler maps the action's tag to a DirectoryCommand, asks
 * the chooser for a file and runs the import with duplicate repair inside guarded(logTo(fb)).
 */
#include "zentor/app/DirectoryImportActions.h"

#include "common/uLogFile.h"
#include "common/widgets/ActionGuard.h"
#include "zentor/app/TfmMain.h"
#include "zentor/db/TdmPrice.h"
#include "zentor/pricelist/uImportDirectory.h"

#include <QAction>

#include <exception>

namespace zentor {

DirectoryImportActions::DirectoryImportActions(TfmMain& window, TdmPrice& dm, Chooser chooser, QObject* parent)
    : QObject(parent), m_window(window), m_dm(dm), m_chooser(std::move(chooser))
{
    for (const char* name : {"aImport_InsGoods", "aImport_AddGoods", "aImport_InsVendors", "aImport_AddVendors"}) {
        QAction* a = m_window.action(QLatin1String(name));
        // Actions the window lacks are skipped, so they stay as the window left them.
        if (!a)
            continue;
        a->setEnabled(true);
        // Each connection captures its own action, so the shared handler reads that action's tag
        // and caption.
        connect(a, &QAction::triggered, this, [this, a] { aImport_InsGoodsExecute(a); });
    }
}

void DirectoryImportActions::aImport_InsGoodsExecute(QAction* action)
{
    zprice::DirectoryCommand command;
    // A null action, or a tag fDirectoryCommand does not map, ends the handler without a message.
    if (!action || !zprice::fDirectoryCommand(action->property("tag").toInt(), &command))
        return;
    Feedback& fb = m_window.feedback();
    if (m_running)
        return;  // the dialog or the import of an earlier command is still open
    if (!m_dm.connected()) {
        pWriteLog(fTrs(QStringLiteral("Нет связи с СЕРВЕРОМ! Проверьте соединение-")), fb, true);
        return;
    }
    // m_running turns away a second trigger while the file dialog or import is still running. It
    // is cleared once guarded returns.
    m_running = true;
    guarded(logTo(fb), [&] {
        const QString file = m_chooser(action->text(), zprice::directoryFileFilter());
        zprice::pImportDirectoryAndRepair(m_dm, command, file, fb);
    });
    m_running = false;
}

}  // namespace zentor
