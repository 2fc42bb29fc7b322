// Runs the tests inside a QApplication so widgets, timers and events work (offscreen).
#include "platform/os/Os.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    zos::pinLocalZone();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString dir = QDir::tempPath() + QStringLiteral("/zentor-test-runtime");
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", dir.toLocal8Bit());
    }
    // Where the sources (fixtures, sql/, lang/) and the built programs are.
    if (qEnvironmentVariableIsEmpty("ZENTOR_SOURCE_DIR"))
        qputenv("ZENTOR_SOURCE_DIR", ZENTOR_SOURCE_DIR_FALLBACK);
    if (qEnvironmentVariableIsEmpty("ZENTOR_BIN_DIR"))
        qputenv("ZENTOR_BIN_DIR", ZENTOR_BIN_DIR_FALLBACK);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
