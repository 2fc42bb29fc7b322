#pragma once
// Import of a whole directory of standard goods names or manufacturers from a file: the
// four commands of the "Импорт" menu.
//
//   zprice::DirectoryCommand command;
//   if (zprice::fDirectoryCommand(action->property("tag").toInt(), &command)) {
//       const QString file = chooser(zprice::directoryFileFilter());   // empty: cancelled
//       zprice::pImportDirectoryAndRepair(dm, command, file, feedback);
//   }
//
// The file is a semicolon text (.csv, .txt) or a workbook (.xls, .xlsx; the extension is
// compared exactly, so ".XLS" is refused). Row 0 is a heading; column 0 holds the name and,
// for manufacturers, column 1 the country. Every non-empty name is inserted as a standard
// entry (type 0), cut to the column's width (goods 100, manufacturers and countries 50).
// In replace mode every existing entry of the catalog is first marked as not consolidated
// (type 2). The duplicate repair that follows (highest key survives) folds every older
// entry into the newly imported entry of the same text.
//
// The rows go into the data module's transaction and are committed (retaining) once at the
// end. When a database error stops the import part-way, the rows inserted before it stay in
// the transaction and the repair that follows commits them with its own work: the log then
// says at which row the import stopped and how many rows it kept, before and after the repair
// (also when no row got in after replace mode had marked the old entries).

#include <QString>

class TdmPrice;
namespace zentor {
class Feedback;
}

namespace zprice {

enum class DirectoryCatalog { Goods, Vendors };
enum class DirectoryMode { Replace, Add };

struct DirectoryCommand {
    DirectoryCatalog catalog = DirectoryCatalog::Goods;
    DirectoryMode mode = DirectoryMode::Add;
};

// The command of a menu action by its number (the action's tag): 1 "Импорт нового
// справочника "Наименований"", 2 "Добавление справочника "Наименований"", 3 "Импорт нового
// справочника "Изготовителей"", 4 "Добавление к справочнику "Изготовителей"". False for
// any other number.
bool fDirectoryCommand(int number, DirectoryCommand* command);

// The filter of the open dialog (Qt's form of "CSV,TXT,XLS files|*.csv;*.txt;*.xls;*.xlsx|All files|*.*").
QString directoryFileFilter();

// The widths names are cut to: 100 for goods names, 50 for manufacturers (and countries).
int directoryNameWidth(DirectoryCatalog catalog);

struct ImportDirectoryResult {
    int rows = 0;        // rows of the file's table, the heading included
    int inserted = 0;    // names inserted
    int failedRow = -1;  // the table row at which a database error stopped the import; -1 none
    bool marked = false; // replace mode: the old entries were marked (and that committed)
    bool committed = false;
    QString error;       // why the import failed or was refused
};

// Imports the file into the catalog (see above). False when the file type is not supported
// (told in a box, nothing written), the file cannot be read, or a database error stopped
// the import (logged, no box; see above for the rows already inserted).
bool pImportDirectory(TdmPrice& dm, const DirectoryCommand& command, const QString& file, zentor::Feedback& feedback,
                      ImportDirectoryResult* result = nullptr);

// The menu commands' work: the import of `file` (empty: the dialog was cancelled, nothing
// is imported), then, in any case, the duplicate names repair with the highest key
// surviving, over goods names and manufacturers. Busy state for the whole of it. The result
// is that of the import (true after a cancelled dialog).
bool pImportDirectoryAndRepair(TdmPrice& dm, const DirectoryCommand& command, const QString& file,
                               zentor::Feedback& feedback, ImportDirectoryResult* result = nullptr);

}  // namespace zprice
