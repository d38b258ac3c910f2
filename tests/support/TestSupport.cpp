/*
 * Implements the shared test helpers: it prepares the process environment before any Qt object
 * exists, reads files and this process's status fields, and builds Scoped guards. Each Scoped
 * factory applies its change at once and returns a guard holding the closure that restores the
 * saved state. The Xvfb helpers start a private X server and rerun this same executable, filtered
 * to one test, on that display. PrintingChild polls a child's standard output until a marker line
 * appears.
 */
#include "support/TestSupport.h"

#include "Base/VellRuntime.h"
#include "Platform/Settings.h"
#include "Shared/WallClock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace TestSupport {

void prepareEnvironment()
{
    // TZ is set before tzset because tzset re-reads it, so the C library's local-time conversions
    // use this zone from here on.
    setenv("TZ", "Europe/Amsterdam", 1);
    tzset();
    // Being static, the folder lives until process exit and is shared by every test in the run.
    static QTemporaryDir home(QDir::tempPath() + "/pm-test-XXXXXX");
    const QByteArray base = home.path().toUtf8();
    setenv("XDG_CONFIG_HOME", (base + "/config").constData(), 1);
    setenv("XDG_DATA_HOME", (base + "/data").constData(), 1);
    setenv("XDG_CACHE_HOME", (base + "/cache").constData(), 1);
    // The single-instance lock and socket live here: a test's copies of the
    // program must not meet those of another test, or the user's own.
    const QByteArray runtime = base + "/runtime";
    QDir().mkpath(QString::fromUtf8(runtime));
    // The runtime folder is owner-only, as the XDG base directory rules ask for runtime folders.
    QFile::setPermissions(QString::fromUtf8(runtime), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    // These are cleared so values from the calling shell cannot reach the tests.
    unsetenv("PM_DB_PATH");
    unsetenv("PM_SELFTEST_MUTATE");
}

QString sourcePath(const QString& relative)
{
    // PM_SOURCE_DIR is a string literal joined at compile time, so "a/b" becomes the source folder
    // plus "/a/b".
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

qint64 statusKiB(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // For "VmRSS:\t  12345 kB" and field "VmRSS", the text after the colon trims to "12345 kB" and
    // the first word gives 12345. The colon keeps one field name from matching a longer name that
    // starts with it.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

Scoped Scoped::pref(const QString& key, const QVariant& value)
{
    Settings& settings = Settings::shared();
    // An invalid saved value means the key was absent, so the undo removes it rather than writing
    // an empty value.
    const QVariant saved = settings.value(key);
    if (value.isValid())
        settings.setValue(key, value);
    else
        settings.remove(key);
    return Scoped([key, saved] {
        if (saved.isValid())
            Settings::shared().setValue(key, saved);
        else
            Settings::shared().remove(key);
    });
}

Scoped Scoped::env(const char* name, const std::optional<QByteArray>& value)
{
    // An optional keeps "unset" apart from "set to empty", so the undo restores exactly one of the
    // two.
    const std::optional<QByteArray> saved = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name))
                                                                            : std::nullopt;
    const auto apply = [name](const std::optional<QByteArray>& v) {
        if (v)
            qputenv(name, *v);
        else
            qunsetenv(name);
    };
    apply(value);
    return Scoped([apply, saved] { apply(saved); });
}

Scoped Scoped::clock(double time)
{
    WallClock::setFixed(time);
    // The undo leaves the clock unfixed rather than restoring an earlier fixed time.
    return Scoped([] { WallClock::setFixed(std::nullopt); });
}

Scoped Scoped::testing(bool on)
{
    const bool saved = VellRuntime::isTesting();
    VellRuntime::setTesting(on);
    return Scoped([saved] { VellRuntime::setTesting(saved); });
}

QString startXvfb(QProcess& server, const QString& screen)
{
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty())
        return {};
    server.setProcessChannelMode(QProcess::SeparateChannels);
    // -displayfd picks a free display and writes its number once it is ready.
    server.start(xvfb, {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"});
    // With every core busy the server may take far longer than its usual
    // fraction of a second to set up its screen; it answers once ready.
    const QDeadlineTimer ready(120000);
    // One deadline covers both the start and the reads, so each wait gets only what remains of the
    // 120 s.
    if (!server.waitForStarted(int(ready.remainingTime())))
        return {};
    QByteArray display;
    // The loop stops on a newline, on expiry, or when no more output can arrive. Output "5\n"
    // gives ":5".
    while (!display.contains('\n') && !ready.hasExpired() && server.waitForReadyRead(int(ready.remainingTime())))
        display += server.readAllStandardOutput();
    return display.contains('\n') ? ":" + QString::fromLatin1(display.trimmed()) : QString();
}

void runInXvfb(const QString& filter, const QString& screen)
{
    if (QStandardPaths::findExecutable("Xvfb").isEmpty())
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): this test needs an X server";
    QProcess server;
    const QString display = startXvfb(server, screen);
    ASSERT_FALSE(display.isEmpty()) << "Xvfb did not start: " << server.readAllStandardError().toStdString();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert(xvfbChildFlag, "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + filter});
    // The server is stopped before the assertions, because a failed ASSERT returns at once and
    // would otherwise leave it running.
    const bool finished = child.waitForFinished(180000);
    const QByteArray output = child.readAll();
    server.terminate();
    server.waitForFinished(5000);
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The gtest summary line checks that exactly one test ran and passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

bool PrintingChild::printed(const QByteArray& line, int millis)
{
    // The trailing newline keeps "ready" from matching a line such as "ready2".
    const QByteArray marker = prefix + ' ' + line + '\n';
    const QDeadlineTimer deadline(millis);
    for (;;) {
        output += process.readAllStandardOutput();
        if (output.contains(marker))
            return true;
        // This check comes after the read, so the last output of a child that has already ended is
        // still searched.
        if (process.state() == QProcess::NotRunning || deadline.hasExpired())
            return false;
        process.waitForReadyRead(100);
    }
}

} // namespace TestSupport
