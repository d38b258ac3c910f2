#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace TestSupport {

void prepareEnvironment()
{
    setenv("TZ", "Europe/Amsterdam", 1);
    tzset();
    static QTemporaryDir home(QDir::tempPath() + "/pm-test-XXXXXX");
    const QByteArray base = home.path().toUtf8();
    setenv("XDG_CONFIG_HOME", (base + "/config").constData(), 1);
    setenv("XDG_DATA_HOME", (base + "/data").constData(), 1);
    setenv("XDG_CACHE_HOME", (base + "/cache").constData(), 1);
    // The single-instance lock and socket live here: a test's copies of the
    // program must not meet those of another test, or the user's own.
    const QByteArray runtime = base + "/runtime";
    QDir().mkpath(QString::fromUtf8(runtime));
    QFile::setPermissions(QString::fromUtf8(runtime), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    unsetenv("PM_DB_PATH");
    unsetenv("PM_SELFTEST_MUTATE");
}

QString sourcePath(const QString& relative)
{
    return QStringLiteral(PM_SOURCE_DIR "/") + relative;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return f.readAll();
}

} // namespace TestSupport
