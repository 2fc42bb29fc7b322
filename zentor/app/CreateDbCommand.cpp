#include "zentor/app/Commands.h"

#include <cstdio>

int runCreateDb(const QStringList&)
{
    std::fprintf(stderr, "--create-db is not available in this build\n");
    return 2;
}
