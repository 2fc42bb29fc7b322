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
    // Mail and the loads process events: the run starts before them.
    const auto run = beginLoadRun(QStringLiteral("aPriceLoadAuto"));
    if (!run)
        return;

    Feedback& fb = m_fmMain->feedback();
    zprice::AutoLoadSettings s;
    s.folder = m_settings.leAutoLoad;
    QString error;
    if (!zprice::fReadMailbox(*m_dm, zsecret::keyFileFor(m_iniPath), &s.mailbox, &error))
        log(fTrs(QStringLiteral("Ошибка загрузки файла-")) + s.folder + QLatin1Char(' ') + error, true);
    s.load = loadOptions();
    QStatusBar* status = m_fmMain->statusBar();
    s.statusText = [status](const QString& path) { status->showMessage(path); };

    zprice::AutoLoadResult result;
    zprice::fAutoLoad(*m_dm, s, fb, &result, &m_newLines);
    if (m_stopLoad)
        return;  // the window is closing
    status->clearMessage();
    // A list kept back may still have written its lines (rows past the sheet's end).
    if (!result.loaded.isEmpty() || !result.notLoaded.isEmpty())
        m_fmMain->pRefreshSuppliers();
    offerDesigner(result.notRecognised);
    // The new lines of every list loaded, each under its own supplier: the comparison
    // window as after a manual load.
    if (m_newLines.recordCount() > 0) {
        m_newLinesSource = {};
        const QString text = fTrs(QStringLiteral("Добавлено ")) + QString::number(m_newLines.recordCount()) +
                             fTrs(QStringLiteral(" товаров"));
        log(text);
        aNewGoodsExecute(text);
    }
}

}  // namespace zentor
