// The price desk program.
//   zentor [SECOND.ini]          the price desk window
//   zentor --create-db PATH      create a new, empty workspace database file
//   zentor --dump-sheet FILE     print the cell texts the price-list loader reads from FILE
//   zentor --load FILE... [--config INI]   load price lists without a window
//   zentor --check-structure [--config INI]   check and upgrade the workspace structure

#include "common/uUtils.h"
#include "zentor/app/Commands.h"
#include "zentor/app/PriceDesk.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace {

int runWindow(int argc, char** argv)
{
    QApplication app(argc, argv);
    zentor::PriceDesk desk(QCoreApplication::arguments().mid(1));
    desk.start();
    return desk.run();
}

}  // namespace

int main(int argc, char** argv)
{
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
        if (option == "--check-structure")
            return runCheckStructure(args);
        if (option == "--version") {
            std::printf("%s\n", programVersion().toUtf8().constData());
            return 0;
        }
        std::fprintf(stderr, "Unknown option %s\nUsage: zentor [SECOND.ini] | --create-db PATH | --dump-sheet FILE | --load FILE... [--config INI] | --check-structure [--config INI] | --version\n",
                     argv[1]);
        return 2;
    }
    return runWindow(argc, argv);
}
