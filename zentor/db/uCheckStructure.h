#pragma once
// The structure check of the workspace: brings a database made by any earlier release to
// the structure the programs expect without losing data. It adds what is missing (tables
// and their key generators, columns, foreign keys, triggers, procedures, a few generators
// and a view) and makes a short list of in-place column changes; it never drops a table
// and never replaces an existing trigger or procedure.
//
//   CheckStructureOptions o;
//   o.sqlFolder = settings.leSQLFolder;          // where the four structure scripts are
//   o.updateUrl = "https://updates.example.org"; // a missing script comes from here
//   o.publicKey = fParsePublicKey(keyText);      // ...and must carry the maker's signature
//   o.settingsFile = iniPath;                    // the settings moved into TCONFIG_EXPORT
//   bool ok = fCheckStructure(o, dm.taTemp(), &feedback);
//
// Every statement has its own error scope: a failure is logged and the next step runs.
// Each routine returns false when any of its statements failed or its script was missing.
// All work goes through the given transaction, committed retaining after each change
// (the three name-length fixes end it with a hard commit).

#include "common/Feedback.h"
#include "platform/fb/Database.h"
#include "zentor/db/ScriptBlocks.h"

#include <QByteArray>
#include <QString>

struct CheckStructureOptions {
    QString sqlFolder;     // the folder of the structure scripts (trailing separator optional)
    QString updateUrl;     // the update server ("https://host"); empty: nothing is downloaded
    QByteArray publicKey;  // the maker's public key that downloaded scripts must verify with
    QString settingsFile;  // the program's settings file, section "Other" (the settings move)
};

// Makes sure sqlFolder + the script's file name exists: when missing it is downloaded from
// the update server's "/updates/sql/" + name and kept only with a valid signature. Logs the
// download and "Не найден файл-" + path when the file is still missing; false then.
bool fFetchScript(zdb::ScriptKind kind, const CheckStructureOptions& options, zentor::Feedback* memo,
                  QString* path = nullptr);

// The four script steps.
bool fCheckTables(const CheckStructureOptions& options, zfb::Transaction& tr, zentor::Feedback* memo);
bool fCheckSecondaryKeys(const CheckStructureOptions& options, zfb::Transaction& tr, zentor::Feedback* memo);
bool fCheckTriggers(const CheckStructureOptions& options, zfb::Transaction& tr, zentor::Feedback* memo);
bool fCheckProcedures(const CheckStructureOptions& options, zfb::Transaction& tr, zentor::Feedback* memo);

// The built-in column list with its fills and the settings move, then the built-in fixes
// and the generators every workspace needs (GEN_FNUMBER, GEN_TFISCAL_ID) and the view VLISTGV.
bool fCheckFields(zfb::Transaction& tr, zentor::Feedback* memo, const QString& settingsFile = QString());

// The full check: tables, columns and fixes, foreign keys, triggers, procedures; each step
// runs whatever the previous ones did. False when any step failed.
bool fCheckStructure(const CheckStructureOptions& options, zfb::Transaction& tr, zentor::Feedback* memo);
