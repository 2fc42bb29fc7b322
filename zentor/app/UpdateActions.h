#pragma once
// The main window's actions that reach the maker: "Обновление через Интернет" (aUpdateInternet),
// "Помощь" (aHelp) and "Отправить сообщение в тех.поддержку" (aSendMesage, the window
// TfmPromo). The work itself is in uUpdate; this class connects it to the window.

#include "zentor/app/uUpdate.h"

#include <QObject>

#include <functional>

namespace zentor {

class TfmMain;
class TfmPromo;
struct InstallSettings;

class UpdateActions : public QObject {
    Q_OBJECT
public:
    // language: the interface language of the live settings when asked.
    UpdateActions(TfmMain& main, TfmPromo& promo, const InstallSettings& install, const QString& programFolder,
                  std::function<int()> language, QObject* parent = nullptr);

    // The desktop's handler unless told otherwise (tests).
    void setOpener(FileOpener open);

    // Downloads, verifies and installs the program; once it is replaced the main window
    // closes (the settings are saved) and the new program starts after this one has ended.
    void aUpdateInternetExecute();
    void aHelpExecute();
    void aSendMesageExecute();  // shows TfmPromo modally
    // "Отправить" of TfmPromo.
    bool send(const QString& text);

private:
    TfmMain& m_main;
    TfmPromo& m_promo;
    const InstallSettings& m_install;
    QString m_programFolder;
    std::function<int()> m_language;
    FileOpener m_open;
};

}  // namespace zentor
