/*
 * Writes the autostart entry for program paths holding spaces, a percent sign, shell characters,
 * quotes, a backslash and non-ASCII text, then runs desktop-file-validate on each file. A zero
 * exit code and empty merged output are both required, so warnings fail the test as well as
 * errors.
 */
#include "Platform/Autostart.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The entry must be one the desktop accepts, whatever the program's path:
// desktop-file-validate is the reference the desktops' own parsers follow.
TEST(Autostart, EntriesPassTheDesktopValidator)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate is missing (Debian package desktop-file-utils)";
    QTemporaryDir dir;
    const QString paths[] = {"/usr/bin/Portmoor", "/home/a b/build/Portmoor", "/opt/100%/Portmoor",
                             "/opt/$HOME/`x`/\"q\"/back\\slash/Portmoor", "/opt/caf\u00e9/Portmoor"};
    for (const QString& program : paths) {
        // The same file is truncated and rewritten each round, so each run validates only the
        // current entry.
        const QString file = dir.filePath(QStringLiteral("crvn-portmoor.desktop"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(Autostart::entry(program));
        out.close();
        QProcess check;
        check.setProcessChannelMode(QProcess::MergedChannels);
        check.start(validator, {file});
        ASSERT_TRUE(check.waitForFinished(60000));
        EXPECT_EQ(check.exitCode(), 0) << program.toStdString();
        EXPECT_EQ(check.readAll(), "") << program.toStdString();
    }
}
