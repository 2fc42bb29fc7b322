#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ztest {

ProgramFolder::ProgramFolder() : m_previous(qgetenv("ZENTOR_HOME")), m_hadPrevious(qEnvironmentVariableIsSet("ZENTOR_HOME"))
{
    qputenv("ZENTOR_HOME", m_dir.path().toLocal8Bit());
}

ProgramFolder::~ProgramFolder()
{
    if (m_hadPrevious)
        qputenv("ZENTOR_HOME", m_previous);
    else
        qunsetenv("ZENTOR_HOME");
}

void ProgramFolder::write(const QString& relative, const QByteArray& bytes) const
{
    const QString p = file(relative);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "cannot write " << p.toStdString();
    f.write(bytes);
}

QString sourceDir()
{
    const QByteArray s = qgetenv("ZENTOR_SOURCE_DIR");
    return s.isEmpty() ? QString::fromUtf8(ZENTOR_SOURCE_DIR_FALLBACK) : QString::fromLocal8Bit(s);
}

QString serverSetting(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

}  // namespace ztest
