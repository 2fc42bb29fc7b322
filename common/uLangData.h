#pragma once
// Translation of a data module: the display labels of the fields of its datasets, looked up
// in section "Add" of the language file chosen by fLoadLangValues.

#include <QList>
#include <QString>

class QObject;
namespace zfb { class Dataset; }

// The data-module form: translates the fields of the given datasets (a module's queries and
// in-memory datasets). False, and nothing changed, when the language file does not exist
// (*error empty) or cannot be read (the reason in *error).
bool fLoadComponentsLang(const QList<zfb::Dataset*>& datasets, QString* error);
// The same; a failure is logged and shown in a message box.
bool fLoadComponentsLang(const QList<zfb::Dataset*>& datasets);
// The same for every dataset among a data module's children (recursively).
bool fLoadDataModuleLang(QObject* dataModule, QString* error);
bool fLoadDataModuleLang(QObject* dataModule);
