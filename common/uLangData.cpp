#include "common/uLangData.h"

#include "common/uLang.h"
#include "common/uLogFile.h"
#include "platform/fb/Dataset.h"
#include "platform/ini/IniFile.h"

#include <QFileInfo>
#include <QObject>

bool fLoadComponentsLang(const QList<zfb::Dataset*>& datasets)
{
    pWriteLog(QStringLiteral("uLang.fLoadComponentsLang"));
    const QString path = zlang::languageFilePath();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    try {
        const zini::IniFile ini(path);
        const QString section = QStringLiteral("Add");
        for (zfb::Dataset* ds : datasets) {
            if (!ds)
                continue;
            auto translate = [&](zfb::Field& f) {
                const QString label = f.label();
                if (label.trimmed().isEmpty())
                    return;
                const QString t = ini.readString(section, label, label);
                if (t != label)
                    f.displayLabel = t;
            };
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
    } catch (const std::exception& e) {
        pWriteLog(fTrs(QStringLiteral("Ошибка-")) + QString::fromUtf8(e.what()), nullptr, true);
        return false;
    }
}

bool fLoadDataModuleLang(QObject* dataModule)
{
    if (!dataModule)
        return false;
    QList<zfb::Dataset*> list = dataModule->findChildren<zfb::Dataset*>();
    if (auto* self = qobject_cast<zfb::Dataset*>(dataModule))
        list.prepend(self);
    return fLoadComponentsLang(list);
}
