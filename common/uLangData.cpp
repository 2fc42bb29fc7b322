/*
 * Renames the display labels of dataset fields through section "Add" of the chosen language file.
 * fLoadComponentsLang loads that file once through zlang::loadLanguageFile, then uses each field's
 * label as the key and sets displayLabel when the file gives a different text. The overloads
 * without an error pointer route a failure through showFailure, and fLoadDataModuleLang first
 * gathers a data module's datasets.
 */
#include "common/uLangData.h"

#include "common/Feedback.h"
#include "common/uLang.h"
#include "common/uLogFile.h"
#include "platform/fb/Dataset.h"
#include "platform/ini/IniFile.h"

#include <QObject>

namespace {

// A failure the user must see: logged and shown in a box.
bool showFailure(const QString& error)
{
    // An empty error means the language file simply does not exist: nothing is logged, yet the
    // result is still false.
    if (!error.isEmpty())
        pWriteLog(fTrs(QStringLiteral("Ошибка-")) + error, nullptr, true);
    return false;
}

QList<zfb::Dataset*> datasetsOf(QObject* dataModule)
{
    QList<zfb::Dataset*> list = dataModule->findChildren<zfb::Dataset*>();
    // findChildren returns only descendants, so a module that is itself a dataset is put first.
    if (auto* self = qobject_cast<zfb::Dataset*>(dataModule))
        list.prepend(self);
    return list;
}

}  // namespace

bool fLoadComponentsLang(const QList<zfb::Dataset*>& datasets, QString* error)
{
    zlog::trace(QStringLiteral("uLang.fLoadComponentsLang"));
    zini::IniFile ini;
    if (!zlang::loadLanguageFile(&ini, error))
        return false;
    const QString section = QStringLiteral("Add");
    for (zfb::Dataset* ds : datasets) {
        if (!ds)
            continue;
        auto translate = [&](zfb::Field& f) {
            const QString label = f.label();
            // Blank labels are skipped rather than looked up as an empty key.
            if (label.trimmed().isEmpty())
                return;
            // The label is both key and default, so an absent key returns the label and the field
            // is left alone; with "Сумма=Amount" a field labelled "Сумма" shows "Amount".
            const QString t = ini.readString(section, label, label);
            if (t != label)
                f.displayLabel = t;
        };
        // An open dataset is walked through its live fields; a closed one only through declared
        // names that findField resolves.
        if (ds->isOpen()) {
            for (int i = 0; i < ds->fieldCount(); ++i)
                translate(ds->field(i));
        } else {
            for (const QString& name : ds->declaredFieldNames())
                if (zfb::Field* f = ds->findField(name))
                    translate(*f);
        }
    }
    return true;
}

bool fLoadComponentsLang(const QList<zfb::Dataset*>& datasets)
{
    QString error;
    // showFailure runs only when the load fails, and it returns false itself.
    return fLoadComponentsLang(datasets, &error) || showFailure(error);
}

bool fLoadDataModuleLang(QObject* dataModule, QString* error)
{
    // A null module gets an error text, so the overload without an error pointer logs and shows
    // it.
    if (!dataModule)
        return zentor::setError(error, QStringLiteral("no data module"));
    return fLoadComponentsLang(datasetsOf(dataModule), error);
}

bool fLoadDataModuleLang(QObject* dataModule)
{
    QString error;
    return fLoadDataModuleLang(dataModule, &error) || showFailure(error);
}
