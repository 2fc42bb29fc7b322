#pragma once
// The four commands of the "Импорт" menu that import a directory of goods names or
// manufacturers ("aImport_InsGoods", "aImport_AddGoods", "aImport_InsVendors",
// "aImport_AddVendors"): one handler told apart by the action's tag. It asks for the file,
// imports it and runs the duplicate repair (zprice::pImportDirectoryAndRepair).

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class TdmPrice;

namespace zentor {

class TfmMain;

class DirectoryImportActions : public QObject {
    Q_OBJECT
public:
    // chooser: the open dialog (caption, filter); an empty answer cancels.
    using Chooser = std::function<QString(const QString& caption, const QString& filter)>;
    // Enables the four actions of the window and connects them.
    DirectoryImportActions(TfmMain& window, TdmPrice& dm, Chooser chooser, QObject* parent = nullptr);

    // The handler of the four actions.
    void aImport_InsGoodsExecute(QAction* action);

private:
    TfmMain& m_window;
    TdmPrice& m_dm;
    Chooser m_chooser;
    bool m_running = false;
};

}  // namespace zentor
