#pragma once
// The workspace of a settings file for the command-line forms: the file has the form of
// zentor.ini ([Database] lePathDB.Text, leLogin.Text, lePassword.Text); a key missing from
// it takes its default (the path: the program folder's default database file; the
// password: the installation's default, ZENTOR_DB_PASSWORD).

#include "common/Feedback.h"

#include <QString>

class TdmPrice;

// Connects dm to the workspace the settings file names (the after-connect work included).
// False with the reason in *error when the password cannot be read or the database cannot
// be opened.
bool fOpenCommandWorkspace(const QString& config, TdmPrice& dm, zentor::Feedback& out, QString* error);
