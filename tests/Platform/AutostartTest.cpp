/*
 * Checks the autostart entry: Autostart::set writes or removes a desktop entry at a given path,
 * Autostart::enabled says whether that file names the given program, and Autostart::entry and
 * execArgument give the text that is written. Each test works in its own temporary folder, whose
 * config/autostart folder is not made in advance, so set has to make it. The Exec= value is read
 * back with parseExec, a separate reader, so a path with spaces, quotes, percent signs,
 * backslashes, tabs or newlines must come back unchanged. Other tests cover paths the format or
 * UTF-8 cannot hold, edited entries, non-regular files, removal, folder errors and the
 * XDG_CONFIG_HOME lookup.
 */
#include "Platform/Autostart.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An independent reader of an Exec= value, written from the desktop-entry
// rules rather than from the writer: string escapes first, then the
// command line's quoting, with "%%" standing for "%". Answers none for a
// value those rules do not allow.
std::optional<QStringList> parseExec(const QString& value)
{
    // The first pass undoes only the string escapes. A backslash at the end, or before anything
    // but s, n, t, r or a second backslash, makes the value invalid. For example, the text \\$
    // becomes \$ here and is left for the quoting pass.
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\') {
            text += value[i];
            continue;
        }
        if (++i == value.size())
            return std::nullopt;
        const QChar e = value[i];
        if (e == u's')
            text += u' ';
        else if (e == u'n')
            text += u'\n';
        else if (e == u't')
            text += u'\t';
        else if (e == u'r')
            text += u'\r';
        else if (e == u'\\')
            text += u'\\';
        else
            return std::nullopt;
    }
    // These characters may stand in an argument only inside double quotes, so one found bare means
    // the value breaks the rules.
    const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QStringList args;
    QString arg;
    bool inArg = false;
    // The second pass splits on spaces. A run of spaces gives no empty argument, because an
    // argument is appended only once something has started it, even an empty pair of quotes.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'%') {
            // A single % starts a field code, and only the doubled form is a literal percent sign,
            // so /opt/100%%/Portmoor reads as /opt/100%/Portmoor.
            if (i + 1 == text.size() || text[i + 1] != u'%')
                return std::nullopt; // a field code: never in our line
            arg += u'%';
            ++i;
            inArg = true;
        } else if (c == u' ') {
            if (inArg)
                args.append(arg);
            arg.clear();
            inArg = false;
        } else if (c == u'"') {
            // Inside quotes a space belongs to the argument. A quote may also open partway through
            // an argument and join what came before it.
            inArg = true;
            for (++i;; ++i) {
                if (i == text.size())
                    return std::nullopt;
                QChar q = text[i];
                if (q == u'"')
                    break;
                if (q == u'\\') {
                    // Inside quotes only ", `, $ and a backslash may follow a backslash.
                    // Continuing the earlier example, \$ gives $, so the Exec text "/opt/\\$x/P"
                    // reads as /opt/$x/P.
                    if (++i == text.size() || !QStringView(u"\"`$\\").contains(text[i]))
                        return std::nullopt;
                    q = text[i];
                } else if (q == u'%') {
                    if (++i == text.size() || text[i] != u'%')
                        return std::nullopt;
                }
                arg += q;
            }
        } else if (reserved.contains(c)) {
            return std::nullopt; // must have been quoted
        } else {
            arg += c;
            inArg = true;
        }
    }
    // An argument still open at the end of the text is kept. An empty value gives an empty list,
    // which matches no program.
    if (inArg)
        args.append(arg);
    return args;
}

// Takes the text after the first line that starts with Exec=, decoded as UTF-8; with no such line
// the value is empty.
QString execValue(const QByteArray& entry)
{
    for (const QByteArray& line : entry.split('\n'))
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5));
    return {};
}

// Gives each test its own temporary folder, removed when it goes out of scope. The entry sits two
// folders down, and those folders do not exist until something makes them.
struct Folder {
    QTemporaryDir dir;
    QString entry() const { return dir.filePath("config/autostart/crvn-portmoor.desktop"); }
};

} // namespace

TEST(Autostart, ExecLineReadsBackAsTheProgramPath)
{
    // The paths cover spaces, quotes, shell characters, percent signs that look like field codes,
    // backslashes, a tab, a newline, and non-ASCII letters mixed with reserved characters.
    const QStringList programs{
        "/usr/bin/Portmoor",
        "/opt/My Apps/Portmoor",
        "/home/o'neil/\"quoted\"/Portmoor",
        "/tmp/$HOME/`id`/Portmoor",
        "/tmp/100%/%f/Portmoor",
        "/tmp/back\\slash/\\\\two/Portmoor",
        "/tmp/tab\there/line\nbreak/Portmoor",
        "/tmp/ünï cödé;&|*?#()<>~/Portmoor",
    };
    // One folder serves every path, so each set overwrites the entry written for the path before
    // it.
    Folder folder;
    for (const QString& program : programs) {
        SCOPED_TRACE(program.toStdString());
        ASSERT_EQ(Autostart::set(true, program, folder.entry()), std::nullopt);
        const QByteArray written = TestSupport::readFile(folder.entry());
        // One line per key, whatever the path holds.
        EXPECT_EQ(written.count('\n'), 5);
        EXPECT_EQ(parseExec(execValue(written)), QStringList{program});
        EXPECT_TRUE(Autostart::enabled(program, folder.entry()));
        // Adding "2" gives a path that extends the written one, and enabled must not accept the
        // entry for it.
        EXPECT_FALSE(Autostart::enabled(program + "2", folder.entry()));
    }
}

TEST(Autostart, APathWithAControlCharacterTheFormatCannotHoldIsRefused)
{
    Folder folder;
    // An earlier entry stays as it was.
    ASSERT_EQ(Autostart::set(true, "/usr/bin/Portmoor", folder.entry()), std::nullopt);
    const QByteArray before = TestSupport::readFile(folder.entry());
    // Tab and newline pass in the first test because the format has escapes for them. Bell,
    // escape, delete and U+0085 have none, so they are refused.
    for (const QString& program :
         {QString("/tmp/bell\a/Portmoor"), QString("/tmp/esc\x1b[31m/Portmoor"), QString("/tmp/del\x7f/Portmoor"),
          QString::fromUtf8("/tmp/next\u0085line/Portmoor")}) {
        SCOPED_TRACE(program.toStdString());
        const auto refused = Autostart::set(true, program, folder.entry());
        ASSERT_TRUE(refused);
        EXPECT_EQ(*refused, "The program's own path holds a control character, which an autostart entry cannot "
                            "hold, so none was written. Move Portmoor to a folder whose name has none.");
        // On refusal the earlier file's bytes stay the same; it is neither rewritten nor removed.
        EXPECT_EQ(TestSupport::readFile(folder.entry()), before);
        EXPECT_FALSE(Autostart::enabled(program, folder.entry()));
    }
}

// A path Qt could not read as text names no program: an entry with it would
// start nothing at every login while the switch said it was on.
TEST(Autostart, AProgramPathThatIsNotTextIsRefused)
{
    Folder folder;
    ASSERT_EQ(Autostart::set(true, "/usr/bin/Portmoor", folder.entry()), std::nullopt);
    const QByteArray before = TestSupport::readFile(folder.entry());
    // The empty path and the lone or reversed UTF-16 surrogates are not valid text. The last entry
    // is a name that only looks like the decoding of a bad byte, and it is never created on disk.
    const QString programs[] = {
        QString(),
        QStringLiteral("/tmp/lone") + QChar(0xd800) + QStringLiteral("/Portmoor"),
        QStringLiteral("/tmp/low") + QChar(0xdc00) + QChar(0xd800) + QStringLiteral("/Portmoor"),
        // What decoding a folder name with the byte 0xff gives: not the folder.
        folder.dir.filePath(QStringLiteral("not") + QChar::ReplacementCharacter + QStringLiteral("text/Portmoor")),
    };
    for (const QString& program : programs) {
        SCOPED_TRACE(program.toStdString());
        const auto refused = Autostart::set(true, program, folder.entry());
        ASSERT_TRUE(refused);
        EXPECT_EQ(*refused, "The program's own path could not be read as text, so no autostart entry was written. "
                            "Move Portmoor to a folder whose name is valid UTF-8.");
        EXPECT_EQ(TestSupport::readFile(folder.entry()), before);
        // Nor does an entry that names it count as starting it.
        QFile file(folder.entry());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(Autostart::entry(program));
        file.close();
        EXPECT_FALSE(Autostart::enabled(program, folder.entry()));
        // Puts the good entry back, so the comparison with `before` still holds in the next round.
        ASSERT_EQ(Autostart::set(true, "/usr/bin/Portmoor", folder.entry()), std::nullopt);
    }

    // A folder really named with the replacement character is text like any other.
    const QString real = folder.dir.filePath(QStringLiteral("odd") + QChar::ReplacementCharacter +
                                             QStringLiteral("/P"));
    // Here the folder and an empty file in it are made on disk before set is asked to name them.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(real).path()));
    QFile program(real);
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    EXPECT_EQ(Autostart::set(true, real, folder.entry()), std::nullopt);
    EXPECT_TRUE(Autostart::enabled(real, folder.entry()));
}

TEST(Autostart, QuotesOnlyWhatNeedsIt)
{
    const struct {
        QString program;
        QString exec;
    } cases[] = {
        {"/usr/bin/Portmoor", "/usr/bin/Portmoor"}, {"/opt/100%/Portmoor", "/opt/100%%/Portmoor"},
        {"/opt/a b/P", "\"/opt/a b/P\""},           {"/opt/$x/P", "\"/opt/\\\\$x/P\""},
        {"/opt/a\\b/P", "\"/opt/a\\\\\\\\b/P\""},   {"/opt/\"q\"/P", "\"/opt/\\\\\"q\\\\\"/P\""},
    };
    // The expected values are C++ literals, so each backslash appears doubled. For /opt/$x/P the
    // written text is "/opt/\\$x/P": one backslash for the quoting and one more for the string
    // escape. The percent case is only doubled, not quoted.
    for (const auto& c : cases)
        EXPECT_EQ(Autostart::execArgument(c.program), c.exec);
    EXPECT_EQ(QString::fromUtf8(Autostart::entry("/usr/bin/Portmoor")),
              "[Desktop Entry]\nType=Application\nName=CRVN Portmoor\nExec=/usr/bin/Portmoor\n"
              "X-GNOME-Autostart-enabled=true\n");
}

TEST(Autostart, AnEntryTheUserSwitchedOffOrEditedIsNotOurs)
{
    Folder folder;
    const QString program = "/usr/bin/Portmoor";
    EXPECT_FALSE(Autostart::enabled(program, folder.entry()));
    const QByteArray ours = Autostart::entry(program);
    // Each variant changes one thing in the written entry: it adds Hidden=true, switches the GNOME
    // key off, adds an argument to Exec, or moves the keys under another group. Any one of these
    // makes the entry not count.
    const QByteArray variants[] = {
        ours + "Hidden=true\n",
        QByteArray(ours).replace("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false"),
        QByteArray(ours).replace("Exec=/usr/bin/Portmoor", "Exec=/usr/bin/Portmoor --minimised"),
        QByteArray(ours).replace("[Desktop Entry]", "[Desktop Action x]"),
    };
    for (const QByteArray& content : variants) {
        // The set made just before makes the folder, so the raw write that follows can open the
        // file, even on the first round.
        ASSERT_EQ(Autostart::set(true, program, folder.entry()), std::nullopt);
        QFile file(folder.entry());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        EXPECT_FALSE(Autostart::enabled(program, folder.entry())) << content.constData();
    }
}

// The Settings screen asks on the main thread: a named pipe in the entry's
// place must be refused at once, not read until someone writes to it.
TEST(Autostart, OnlyARegularFileIsRead)
{
    Folder folder;
    const QString program = "/usr/bin/Portmoor";
    ASSERT_EQ(Autostart::set(true, program, folder.entry()), std::nullopt);
    const QString link = folder.dir.filePath("link.desktop");
    // A symbolic link to a valid entry counts as the entry.
    ASSERT_TRUE(QFile::link(folder.entry(), link));
    EXPECT_TRUE(Autostart::enabled(program, link)); // links are followed, as the desktop follows them

    ASSERT_TRUE(QFile::remove(folder.entry()));
    ASSERT_EQ(mkfifo(QFile::encodeName(folder.entry()).constData(), 0600), 0);
    // The check runs on another thread, so a blocking open of the pipe stalls only that thread.
    auto reading = std::async(std::launch::async, [&] { return Autostart::enabled(program, folder.entry()); });
    // The deadline only keeps a blocked read from hanging the suite; a sound
    // one returns at once.
    if (reading.wait_for(std::chrono::seconds(30)) == std::future_status::timeout) {
        ADD_FAILURE() << "reading a named pipe blocked";
        // A writer that comes and goes lets the blocked open return.
        while (reading.wait_for(std::chrono::milliseconds(10)) == std::future_status::timeout) {
            const int fd = ::open(QFile::encodeName(folder.entry()).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
    }
    EXPECT_FALSE(reading.get());
    // A folder in the entry's place does not count either.
    EXPECT_FALSE(Autostart::enabled(program, folder.dir.filePath("config/autostart")));
}

TEST(Autostart, RemovingIsDoneWhenTheEntryIsGone)
{
    Folder folder;
    ASSERT_EQ(Autostart::set(true, "/usr/bin/Portmoor", folder.entry()), std::nullopt);
    // Removing deletes the file, and removing again when no file is there still reports no error.
    EXPECT_EQ(Autostart::set(false, "/usr/bin/Portmoor", folder.entry()), std::nullopt);
    EXPECT_FALSE(QFile::exists(folder.entry()));
    EXPECT_EQ(Autostart::set(false, "/usr/bin/Portmoor", folder.entry()), std::nullopt);
}

TEST(Autostart, AFolderInTheWayIsReported)
{
    Folder folder;
    // A file where the autostart folder should be stops even the superuser.
    ASSERT_TRUE(QDir().mkpath(folder.dir.filePath("config")));
    QFile blocker(folder.dir.filePath("config/autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto error = Autostart::set(true, "/usr/bin/Portmoor", folder.entry());
    ASSERT_TRUE(error);
    // The message names the folder that could not be made, not the entry.
    EXPECT_EQ(*error, "The autostart folder " + folder.dir.filePath("config/autostart") + " could not be made.");
    EXPECT_FALSE(QFile::exists(folder.entry()));
}

TEST(Autostart, AReadOnlyFolderIsReported)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "a read-only folder does not stop the superuser";
    Folder readOnly;
    const QString autostart = readOnly.dir.filePath("config/autostart");
    ASSERT_TRUE(QDir().mkpath(autostart));
    QFile::setPermissions(autostart, QFile::ReadOwner | QFile::ExeOwner);
    const auto refused = Autostart::set(true, "/usr/bin/Portmoor", readOnly.entry());
    // Write permission is given back before any ASSERT can return early, so the temporary folder
    // can still be removed.
    QFile::setPermissions(autostart, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(refused);
    // Only the start of the message is fixed; the text after the opening parenthesis is not
    // checked.
    EXPECT_TRUE(refused->startsWith("The autostart entry " + readOnly.entry() + " could not be written ("))
        << refused->toStdString();
}

TEST(Autostart, LivesInTheConfigFolder)
{
    // The value is saved and put back because the environment is shared by the whole test process.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/pm-config");
    EXPECT_EQ(Autostart::filePath(), "/tmp/pm-config/autostart/crvn-portmoor.desktop");
    // A relative value is ignored, and the path falls back to .config in the home folder.
    qputenv("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(Autostart::filePath(), QDir::homePath() + "/.config/autostart/crvn-portmoor.desktop");
    qputenv("XDG_CONFIG_HOME", saved);
}
