/*
 * Builds full workspaces for the tests and runs SQL against them. The workspace is built once for
 * each version of the structure scripts and the workspace code: templateKey hashes those sources,
 * workspaceTemplate keeps the built file in the temporary folder under that key, and each
 * FbWorkspace copies it to its own path. Statements either commit on the data module's transaction
 * or are read through a separate transaction, so that only committed rows show.
 */
#include "tests/support/FbFixture.h"

#include "platform/fb/Query.h"
#include "zentor/db/TdmPrice.h"

#include "tests/support/TestSupport.h"
#include "zentor/db/WorkspaceCreate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace ztest {

namespace {

QString templateKey()
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    // A source that cannot be opened is skipped, so it adds nothing to the key and does not fail
    // the build.
    for (const char* f : {"sql/tables.sql", "sql/secondary.sql", "sql/triggers.sql", "sql/procedures.sql",
                          "zentor/db/WorkspaceCreate.cpp", "zentor/db/ScriptBlocks.cpp",
                          "zentor/db/uCheckStructure.cpp", "zentor/db/uUpdateDB.cpp"}) {
        QFile file(sourceDir() + QLatin1Char('/') + QLatin1String(f));
        if (file.open(QIODevice::ReadOnly))
            h.addData(file.readAll());
    }
    // The first 16 hex digits (8 bytes) of the SHA-1 name the template, so a change to any listed
    // file gives a new name and a fresh build.
    return QString::fromLatin1(h.result().toHex().left(16));
}

QString workspaceTemplate()
{
    const QString dir = QDir::tempPath() + QStringLiteral("/zentor-fb-templates");
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/workspace-") + templateKey() + QStringLiteral(".fdb");
    // A file only gets this name through the rename below, so one that exists is taken as
    // finished.
    if (QFileInfo::exists(path))
        return path;
    // Built under a private name and renamed, so parallel test processes never see half a file.
    const QString building = path + QStringLiteral(".") + QString::number(::getpid());
    // Clears a leftover from an earlier run that had the same process id.
    QFile::remove(building);
    zfb::ConnectParams p;
    p.database = building;
    QString error;
    QStringList log;
    // On failure the script log is printed with the error and the partial file is removed; the
    // empty path then makes the FbWorkspace constructor report a failure.
    if (!zdb::createWorkspace(p, sourceDir() + QStringLiteral("/sql/"), [&](const QString& l) { log << l; }, &error)) {
        ADD_FAILURE() << "workspace template: " << error.toStdString() << "\n" << log.join(QLatin1Char('\n')).toStdString();
        QFile::remove(building);
        return QString();
    }
    if (::rename(QFile::encodeName(building).constData(), QFile::encodeName(path).constData()) != 0)
        QFile::remove(building);
    return path;
}

}  // namespace

FbWorkspace::FbWorkspace()
{
    const QString tpl = workspaceTemplate();
    if (tpl.isEmpty() || !QFile::copy(tpl, m_path))
        ADD_FAILURE() << "cannot copy the workspace template to " << m_path.toStdString();
    // Sets the copy to owner read-write, whatever permissions the template had, so the test can
    // open it for writing.
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
}

qint64 execCommitted(TdmPrice& dm, const QString& text, const QVariantList& values)
{
    zfb::Query q(dm.taTemp());
    q.prepare(text);
    for (int i = 0; i < values.size(); ++i)
        q.setValue(i, values[i]);
    q.execute();
    // A statement that returns no columns yields 0; otherwise the integer value of the first
    // column is returned.
    const qint64 id = q.columnCount() > 0 ? q.asInt(0) : 0;
    // Commits while keeping the data module's transaction open for the code under test.
    dm.commitRetaining();
    return id;
}

QStringList committedRows(TdmPrice& dm, const QString& select, const QVariantList& values)
{
    QStringList out;
    // A transaction of its own on the same database sees only work that other transactions have
    // committed, not what is pending on taTemp.
    zfb::Transaction tr(dm.dbTemp());
    zfb::Query q(tr);
    q.prepare(select);
    for (int i = 0; i < values.size(); ++i)
        q.setValue(i, values[i]);
    q.open();
    while (q.next()) {
        QStringList cells;
        for (int c = 0; c < q.columnCount(); ++c)
            cells << q.asString(c);
        // For example, a row of 7 and "Aspirin" becomes "7|Aspirin".
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

bool applySqlLines(const zfb::ConnectParams& params, const QString& sqlFile)
{
    QFile f(sqlFile);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    zfb::Database db;
    db.open(params);
    zfb::Transaction tr(db);
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const QString s = line.trimmed();
        if (s.isEmpty() || s.startsWith(QLatin1String("--")) || s == QLatin1String("COMMIT;"))
            continue;
        zfb::Query q(tr);
        q.setParamCheck(false);
        // chopped(1) drops the ';' that ends each line.
        q.prepare(s.chopped(1));
        q.execute();
    }
    // One commit covers every statement of the file.
    tr.commit();
    return true;
}

QString demoCatalogSql()
{
    return sourceDir() + QStringLiteral("/samples/pricelists/demo_catalog.sql");
}

}  // namespace ztest
