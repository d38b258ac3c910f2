/*
 * Runs the built program with `--pm-snapshot` and a folder, then checks that it prints one "wrote
 * NAME.png WxH" line per picture in `pictureList` order. Each file written must have the printed
 * size, and the printed width must match the list. `SnapshotRun` gives each test a folder under
 * the build tree and points the child's config, data and runtime paths there, and `snapshot`
 * returns the exit status and stdout lines. Failure cases cover an unwritable picture, a folder
 * that cannot be made, a missing folder argument (through `VellSnapshot::handle` directly) and a
 * folder name whose bytes are not UTF-8 (passed through a shell).
 */
#include "SelfTest/VellSnapshot.h"
#include "Store/VellStore.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The built program's `--pm-snapshot`, run as a user would, with its
// settings inside the build tree. The pictures of the main run stay in
// build/pictures/snapshot for people to look at.

namespace {

// `width` is the exact pixel width expected; the height is not fixed and is taken from the printed
// line.
struct Expected {
    QString name;
    int width;
};

// The pictures by name and width, in the order they are made.
const QList<Expected>& pictureList()
{
    // The list is built once on first use, and its order must be the order in which the program
    // prints, because `expectWritten` compares by index.
    static const QList<Expected> list{
        {"01-vell", 1400},
        {"02-live-connections", 1400},
        {"03-apps", 1400},
        {"04-rules", 1400},
        {"05-alerts", 1400},
        {"06-history", 1400},
        {"07-security-check", 1400},
        {"08-macos-firewall", 1400},
        {"09-settings", 1400},
        {"10-vell-cobalt-gunmetal", 1400},
        {"11-vell-candy-red-titanium", 1400},
        {"12-live-rose-gold", 1400},
        {"13-history-lavender-pearl", 1400},
        {"14-vell-midnight-black", 1400},
        {"15-security-brushed-gray", 1400},
        {"20-new-app-popup", 1400},
        {"21-rule-editor-block", 640},
        {"22-rule-editor-new", 640},
        {"23-help-start", 900},
        {"24-help-rules-how", 900},
        {"26-help-can-cannot", 900},
        {"27-menu-bar-vell", 520},
    };
    return list;
}

struct Outcome {
    int status = -1;
    QStringList lines;
};

class SnapshotRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder is per test name and cleared first, so earlier runs leave nothing behind.
        root_ = QStringLiteral(PM_BINARY_DIR "/snapshot-run/") + info->name();
        QDir(root_).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(config()));
    }

    QString config() const { return root_ + "/config"; }
    QString folder() const { return root_ + "/pictures"; }
    QString settingsFile() const { return config() + "/CRVN/CRVN Portmoor.json"; }

    Outcome snapshot(const QString& into) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config());
        // Unlike the self-test run, the data folder is redirected too.
        env.insert("XDG_DATA_HOME", root_ + "/data");
        env.insert("XDG_RUNTIME_DIR", root_);
        env.remove("QT_QPA_PLATFORM"); // the program picks the off-screen platform itself
        QProcess program;
        program.setProcessEnvironment(env);
        program.setStandardErrorFile(QProcess::nullDevice());
        // `into` is the picture folder argument that the mode writes to.
        program.start(QStringLiteral(PM_BINARY_DIR "/Portmoor"), {"--pm-snapshot", into});
        EXPECT_TRUE(program.waitForFinished(240'000));
        const QString output = QString::fromUtf8(program.readAllStandardOutput());
        return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
                output.split(u'\n', Qt::SkipEmptyParts)};
    }

    // The theme and the poll interval present, the zoom absent, and a key
    // the mode has nothing to do with.
    QString prepareSettings() const
    {
        // The compact text is returned rather than the object, so tests compare it directly with
        // `settingsNow()`.
        const QJsonObject prefs{{"crvn.theme", "rose-gold"}, {"pm.pollSeconds", 7}, {"pm.keepWatching", false}};
        QDir().mkpath(QFileInfo(settingsFile()).path());
        QFile file(settingsFile());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(prefs).toJson());
        return text(prefs);
    }

    QString settingsNow() const
    {
        return text(QJsonDocument::fromJson(TestSupport::readFile(settingsFile())).object());
    }

    static QString text(const QJsonObject& object)
    {
        return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }

    // Every line says "wrote", in the list's order, with the picture's width
    // and the height of the file written.
    static void expectWritten(const Outcome& run, const QString& folder, const QList<Expected>& pictures)
    {
        // The ASSERT stops before indexing if the counts differ, and the message shows the whole
        // output.
        ASSERT_EQ(run.lines.size(), pictures.size()) << run.lines.join('\n').toStdString();
        // The pattern is compiled once and captures the name, the width and the height.
        static const QRegularExpression form("^wrote (.+)\\.png (\\d+)x(\\d+)$");
        for (qsizetype i = 0; i < pictures.size(); ++i) {
            const auto match = form.match(run.lines[i]);
            ASSERT_TRUE(match.hasMatch()) << run.lines[i].toStdString();
            EXPECT_EQ(match.captured(1), pictures[i].name);
            EXPECT_EQ(match.captured(2).toInt(), pictures[i].width) << pictures[i].name.toStdString();
            // QImageReader reads only the header; a missing file or a non-image gives an invalid
            // size, which then fails the comparison.
            const QSize size = QImageReader(folder + "/" + pictures[i].name + ".png").size();
            EXPECT_EQ(size, QSize(match.captured(2).toInt(), match.captured(3).toInt())) << run.lines[i].toStdString();
        }
    }

private:
    QString root_;
};

QStringList pngs(const QString& folder)
{
    // The names are sorted, so matching `fileNames` also requires the list to be in name order,
    // which its two-digit prefixes give.
    return QDir(folder).entryList({"*.png"}, QDir::Files, QDir::Name);
}

QStringList fileNames(const QList<Expected>& pictures)
{
    QStringList names;
    // Each picture name gets ".png" added, matching the names `pngs` returns.
    for (const Expected& picture : pictures)
        names << picture.name + ".png";
    return names;
}

} // namespace

TEST_F(SnapshotRun, WritesEveryPictureAndTheSampleAndASecondRunReplacesThem)
{
    const QList<Expected>& pictures = pictureList();
    const QString into = QStringLiteral(PM_BINARY_DIR "/pictures/snapshot");
    QDir(into).removeRecursively();
    const QString prefs = prepareSettings();

    const Outcome first = snapshot(into);
    EXPECT_EQ(first.status, 0);
    ASSERT_NO_FATAL_FAILURE(expectWritten(first, into, pictures));
    // The `*.png` filter leaves out the sample database, so this shows there are exactly the
    // listed pictures and no others.
    ASSERT_EQ(pngs(into), fileNames(pictures));
    EXPECT_EQ(settingsNow(), prefs);

    // An earlier run's files, spoilt: the run starts from a new sample and
    // writes every picture again.
    ASSERT_FALSE(pngs(into).isEmpty());
    // The sample database and the first picture are overwritten with bytes that are neither a
    // database nor an image.
    for (const QString& spoilt : {into + "/" + VellSnapshot::sampleFile, into + "/" + pngs(into).first()}) {
        QFile file(spoilt);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not what it was");
    }
    const Outcome second = snapshot(into);
    EXPECT_EQ(second.status, 0);
    // This is not an ASSERT, so the file and settings checks still run if the lines are wrong.
    expectWritten(second, into, pictures);
    ASSERT_EQ(pngs(into), fileNames(pictures));
    EXPECT_EQ(settingsNow(), prefs);
    // Eleven apps show the sample was rebuilt rather than read from the spoilt file.
    EXPECT_EQ(VellStore(into + "/" + VellSnapshot::sampleFile).appCount(), 11);
}

TEST_F(SnapshotRun, APictureThatCannotBeWrittenIsReportedAndFailsTheRun)
{
    // A folder where the drawing's file should go.
    ASSERT_TRUE(QDir().mkpath(folder() + "/27-menu-bar-vell.png"));
    const Outcome run = snapshot(folder());
    EXPECT_EQ(run.status, 1);
    ASSERT_FALSE(run.lines.isEmpty());
    EXPECT_EQ(run.lines.last(), "could not render 27-menu-bar-vell");
    QList<Expected> others = pictureList();
    // Only the last picture fails, so the other 21 must still be written in order before the error
    // line.
    others.removeLast();
    // The lines without the error line are wrapped in an Outcome so `expectWritten` can check
    // them.
    expectWritten({run.status, run.lines.mid(0, run.lines.size() - 1)}, folder(), others);
}

TEST_F(SnapshotRun, AFolderThatCannotBeMadeFailsBeforeAnyPicture)
{
    const QString prefs = prepareSettings();
    // A plain file at `folder()` makes `folder()/inside` impossible to create.
    QFile blocker(folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const Outcome run = snapshot(folder() + "/inside");
    EXPECT_EQ(run.status, 1);
    // The only output is the database error, so no picture was attempted.
    EXPECT_EQ(run.lines, QStringList("could not open sample database"));
    EXPECT_EQ(settingsNow(), prefs);
}

TEST(SnapshotMode, IsNotAskedForWithoutAFolder)
{
    // Without a folder after the flag, and with a different flag, `handle` returns no value.
    EXPECT_EQ(VellSnapshot::handle({"Portmoor", "--pm-snapshot"}), std::nullopt);
    EXPECT_EQ(VellSnapshot::handle({"Portmoor", "--selftest"}), std::nullopt);
}

// A folder name that is no valid UTF-8 would decode to the name of another
// folder.
TEST(SnapshotMode, AFolderWhoseNameIsNoTextIsRefused)
{
    // The temporary folder is removed when `dir` is destroyed.
    QTemporaryDir dir;
    QProcess program;
    program.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    // The shell hands the program the raw bytes "bad", 0xFF, "name".
    program.start("/bin/sh", {"-c", "exec \"$0\" --pm-snapshot \"$1/bad$(printf '\\377')name\"",
                              QStringLiteral(PM_BINARY_DIR "/Portmoor"), dir.path()});
    ASSERT_TRUE(program.waitForFinished(240'000));
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_EQ(program.readAllStandardOutput(), QByteArray());
    // The message shows the folder name with U+FFFD in place of the byte that could not be
    // decoded.
    EXPECT_EQ(QString::fromUtf8(program.readAllStandardError()),
              "The picture folder's name is not valid text (" + dir.path() +
                  QString::fromUtf8("/bad\uFFFDname), so it "
                                    "would name another folder; no picture was made.\n"));
    // The temporary folder must still be empty: nothing was created under any other name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}
