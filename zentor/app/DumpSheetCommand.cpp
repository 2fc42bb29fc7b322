#include "zentor/app/Commands.h"

#include <cstdio>

int runDumpSheet(const QStringList&)
{
    std::fprintf(stderr, "--dump-sheet is not available in this build\n");
    return 2;
}
