#pragma once
// Command-line forms of the price desk that need no window. Each takes the arguments
// after its option and returns the process exit status.

#include <QStringList>

// zentor --create-db PATH
int runCreateDb(const QStringList& args);
// zentor --dump-sheet FILE
int runDumpSheet(const QStringList& args);
// zentor --load FILE... [--config INI]
int runLoad(const QStringList& args);
// zentor --autoload [--config INI]
int runAutoLoad(const QStringList& args);
// zentor --suggest TEXT [--config INI] [--vendors] [--limit N]
int runSuggest(const QStringList& args);
// zentor --prices [--config INI] [--supplier NAME] [--nds N] [--all] [--filter TEXT]
int runPrices(const QStringList& args);
// zentor --check-structure [--config INI]
int runCheckStructure(const QStringList& args);
