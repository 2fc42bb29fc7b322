// "Автозагрузка" of the prices page: the window's side of zentor/pricelist/uAutoLoad.

#include "zentor/app/PriceDesk.h"

#include "common/uLogFile.h"
#include "common/uSecret.h"
#include "zentor/app/TfmMain.h"
#include "zentor/db/TdmPrice.h"
#include "zentor/pricelist/uAutoLoad.h"

#include <QAction>
#include <QStatusBar>

namespace zentor {

void PriceDesk::aPriceLoadAutoExecute()
{
    QAction* action = m_fmMain->action(QStringLiteral("aPriceLoadAuto"));
    if (m_loading) {
        log(fTrs(QStringLiteral("Загрузка прайса уже идёт")));
        return;
    }
    if (!m_dm->connected()) {
        log(fTrs(QStringLiteral("Нет связи с СЕРВЕРОМ! Проверьте соединение-")), true);
        return;
    }
    // Until the end of the run both load actions refuse a second start, also while the
    // window processes events in between (mail, loads).
    m_loading = true;
    m_stopLoad = false;
    action->setEnabled(false);
    struct Done {
        PriceDesk& d;
        QAction* a;
        ~Done()
        {
            d.m_loading = false;
            a->setEnabled(true);
        }
    } done{*this, action};

    Feedback& fb = m_fmMain->feedback();
    zprice::AutoLoadSettings s;
    s.folder = m_settings.leAutoLoad;
    QString error;
    if (!zprice::fReadMailbox(*m_dm, zsecret::keyFileFor(m_iniPath), &s.mailbox, &error))
        log(fTrs(QStringLiteral("Ошибка загрузки файла-")) + s.folder + QLatin1Char(' ') + error, true);
    s.load.replacePrice = m_settings.chbReplacePrice;
    s.load.addFindBarcode = m_settings.chbAddFindBarcode;
    s.load.addFindMorion = m_settings.chbAddFindMorion;
    s.load.commitEachRow = m_settings.chbCommitGV;
    s.load.checkDoublePrice = m_settings.chbCheckedDoublePrice;
    s.load.repairMode = m_settings.chbCheckDobleConsolid;
    s.load.deleteAfterLoad = m_settings.chbDelAfterLoad;
    s.load.fitDate = m_settings.dtpFitDate;
    s.load.stopRequested = [this] { return m_stopLoad; };
    QStatusBar* status = m_fmMain->statusBar();
    s.statusText = [status](const QString& path) { status->showMessage(path); };

    zprice::AutoLoadResult result;
    zprice::fAutoLoad(*m_dm, s, fb, &result, &m_newLines);
    if (m_stopLoad)
        return;  // the window is closing
    status->clearMessage();
    if (!result.loaded.isEmpty())
        m_fmMain->pRefreshSuppliers();
}

}  // namespace zentor
