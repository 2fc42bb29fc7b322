#pragma once
// What the SQL console does with the text the user typed, without the window.

#include <QString>

class TdmPrice;

namespace zentor {

// True when the text is to be executed rather than opened: it holds "DELETE", "UPDATE",
// "ALTER" or "CREATE" written all in capitals or all in small letters, anywhere (inside
// a name or a string too). Mixed case counts as neither.
bool fIsExecutedStatement(const QString& text);

// Runs the text on the workspace: a modifying text is executed on the data module's
// transaction and committed (retaining), the result being the number of rows it changed;
// any other text is opened on the scratch query (ibqTemp), whose rows the console's grid
// shows, and their number is the result. Throws the database's error (or a text when the
// workspace is not connected); a modifying text that fails is rolled back (retaining), and
// the error says so.
int fRunConsoleStatement(TdmPrice& dm, const QString& text);

}  // namespace zentor
