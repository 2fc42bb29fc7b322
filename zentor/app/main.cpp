// The price desk program.
//   zentor [SECOND.ini]          the price desk window
//   zentor --create-db PATH      create a new, empty workspace database file
//   zentor --dump-sheet FILE     print the cell texts the price-list loader reads from FILE
//   zentor --load FILE... [--config INI]   load price lists without a window
//   zentor --autoload [--config INI]        the automatic load without a window
//   zentor --suggest TEXT [--config INI] [--vendors] [--limit N]   the standard names most like TEXT
//   zentor --prices [--config INI] [...]   print the consolidated price list
//   zentor --check-structure [--config INI]   check and upgrade the workspace structure
//   zentor --help                the list of these forms (as in the README)

#include "common/uUtils.h"
#include "zentor/app/commands/Commands.h"
#include "zentor/app/PriceDesk.h"
#include "zentor/app/TfmMain.h"
#include "platform/os/Os.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace {

// The command lines, as the README lists them.
const char kUsage[] =
    "zentor [SECOND.ini]          the price desk\n"
    "zentor --create-db PATH      create a new, empty workspace database file (--seed FILE: then run FILE's statements)\n"
    "zentor --dump-sheet FILE     print the cell texts the price-list loader reads from FILE\n"
    "zentor --load FILE... [--config INI]   load suppliers' price lists without a window\n"
    "zentor --autoload [--config INI]       the automatic load (mailbox, archives, folder) without a window\n"
    "zentor --suggest TEXT [--config INI] [--vendors] [--limit N]   the standard names most like TEXT\n"
    "zentor --prices [--config INI] [--supplier NAME] [--nds N] [--all] [--filter TEXT] [--sheet FILE]\n"
    "                             print the consolidated price list (every supplier's offers side by side),\n"
    "                             or write it as the comparison sheet FILE (.xlsx)\n"
    "zentor --check-structure [--config INI]   check and upgrade the workspace's structure\n"
    "zentor --version             print the program's version\n"
    "zentor --help                print this list\n";

int runWindow(int argc, char** argv)
{
    QApplication app(argc, argv);
    zentor::PriceDesk desk(QCoreApplication::arguments().mid(1));
    desk.start();
    // ZENTOR_START_PAGE (0 prices, 1 order building, 2 archive) opens a page at once (./run).
    bool pageGiven = false;
    const int page = qEnvironmentVariableIntValue("ZENTOR_START_PAGE", &pageGiven);
    if (pageGiven)
        desk.fmMain().showPage(page);
    return desk.run();
}

}  // namespace

int main(int argc, char** argv)
{
    zos::pinLocalZone();
    if (argc >= 2 && std::strncmp(argv[1], "--", 2) == 0) {
        QCoreApplication app(argc, argv);
        QStringList args = QCoreApplication::arguments().mid(2);
        const QByteArray option = argv[1];
        if (option == "--create-db")
            return runCreateDb(args);
        if (option == "--dump-sheet")
            return runDumpSheet(args);
        if (option == "--load")
            return runLoad(args);
        if (option == "--autoload")
            return runAutoLoad(args);
        if (option == "--suggest")
            return runSuggest(args);
        if (option == "--prices")
            return runPrices(args);
        if (option == "--check-structure")
            return runCheckStructure(args);
        if (option == "--version") {
            std::printf("%s\n", programVersion().toUtf8().constData());
            return 0;
        }
        if (option == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::fprintf(stderr, "Unknown option %s\n%s", argv[1], kUsage);
        return 2;
    }
    return runWindow(argc, argv);
}
