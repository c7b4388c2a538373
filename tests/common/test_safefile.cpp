// Files written and read so that nothing else is touched: links, pipes, devices and other
// users' files under a name, a full disk, and text that a reader would take as commands.
#include "myutils.h"
#include "safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

QByteArray bytesOf(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void put(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

mode_t modeOf(const QString &name)
{
    struct stat st {};
    ::lstat(QFile::encodeName(name).constData(), &st);
    return st.st_mode & 07777;
}

uid_t nobody() { return 65534; }

class SafeFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("data")));
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("outside")));
        victim = path(QStringLiteral("outside/victim"));
        put(victim, "the victim's own content");
    }
    QString path(const QString &name) const { return root.filePath(name); }
    // Only what the test made stands in the data folder afterwards: no temporary file is left.
    QStringList dataFiles() const
    {
        return QDir(path(QStringLiteral("data"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                            QDir::Name);
    }
    QTemporaryDir root;
    QString victim;
};

} // namespace

TEST_F(SafeFiles, NoWriteGoesThroughALinkAPipeOrAFolderAndTheReasonNamesTheFile)
{
    const QString link = path(QStringLiteral("data/calls.csv"));
    ASSERT_TRUE(QFile::link(victim, link));
    const QString fifo = path(QStringLiteral("data/pipe.csv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = path(QStringLiteral("data/folder.csv"));
    ASSERT_TRUE(QDir().mkpath(folder));

    for (TReplaceRule rule : {TReplaceRule::DataFile, TReplaceRule::UserTarget}) {
        QString error;
        EXPECT_FALSE(ReplaceFile("new", link, rule, &error));
        EXPECT_TRUE(error.contains(link) && error.contains(QStringLiteral("symbolický odkaz"))) << error.toStdString();
        EXPECT_FALSE(ReplaceFile("new", fifo, rule, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("roura"))) << error.toStdString();
        EXPECT_FALSE(ReplaceFile("new", folder, rule, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("složka"))) << error.toStdString();
    }
    // The helper every data-folder file goes through (the call log, settings, layouts).
    QString error;
    EXPECT_FALSE(WriteStringToFile("new", link, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("symbolický odkaz")));
    EXPECT_FALSE(CreateNewFile("new", link, &error));
    EXPECT_FALSE(AppendToFile("new", link, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("symbolický odkaz"))) << error.toStdString();
    EXPECT_FALSE(AppendToFile("new", fifo, &error)); // no reader: must not block either
    EXPECT_TRUE(error.contains(QStringLiteral("roura"))) << error.toStdString();

    EXPECT_EQ(bytesOf(victim), QByteArray("the victim's own content"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    QStringList expected{QStringLiteral("calls.csv"), QStringLiteral("folder.csv"), QStringLiteral("pipe.csv")};
    // As root an export once replaced a device node: one of the test's own stands in for it.
    const QString device = path(QStringLiteral("data/device.csv"));
    if (::geteuid() == 0 && ::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
        EXPECT_FALSE(ReplaceFile("new", device, TReplaceRule::UserTarget, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("zařízení"))) << error.toStdString();
        EXPECT_FALSE(WriteStringToFile("new", device, &error));
        struct stat st {};
        EXPECT_TRUE(::lstat(QFile::encodeName(device).constData(), &st) == 0 && S_ISCHR(st.st_mode));
        expected << QStringLiteral("device.csv");
        expected.sort();
    }
    EXPECT_EQ(dataFiles(), expected);
}

TEST_F(SafeFiles, OnlyTheUsersOwnFileIsReplacedWhereTheUserNamedIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's file can only be made by the superuser";
    // In a shared folder (like /tmp) another user's file stands under the chosen name.
    const QString theirs = path(QStringLiteral("data/theirs.csv"));
    put(theirs, "theirs");
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), nobody(), nobody()), 0);
    QString error;
    EXPECT_FALSE(ReplaceFile("mine", theirs, TReplaceRule::UserTarget, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("patří jinému uživateli"))) << error.toStdString();
    EXPECT_EQ(bytesOf(theirs), QByteArray("theirs"));
    EXPECT_FALSE(AppendToFile("mine", theirs, &error));
    EXPECT_EQ(bytesOf(theirs), QByteArray("theirs"));

    // In the data folder, the user's own, a file left by another user (a run with sudo) is
    // replaced by a file of the user: calls are never lost over it.
    ASSERT_TRUE(ReplaceFile("mine", theirs, TReplaceRule::DataFile, &error)) << error.toStdString();
    EXPECT_EQ(bytesOf(theirs), QByteArray("mine"));
    EXPECT_EQ(QFileInfo(theirs).ownerId(), ::geteuid());
}

TEST_F(SafeFiles, NewFilesArePrivateAndAChosenFileKeepsWhatTheUserGaveIt)
{
    const QString fresh = path(QStringLiteral("data/new.csv"));
    ASSERT_TRUE(ReplaceFile("a", fresh, TReplaceRule::UserTarget));
    EXPECT_EQ(modeOf(fresh), mode_t(0600));

    // Shared on purpose: an export over it keeps the permissions.
    ASSERT_EQ(::chmod(QFile::encodeName(fresh).constData(), 0644), 0);
    ASSERT_TRUE(ReplaceFile("b", fresh, TReplaceRule::UserTarget));
    EXPECT_EQ(modeOf(fresh), mode_t(0644));
    EXPECT_EQ(bytesOf(fresh), QByteArray("b"));

    // Call records in the data folder are private whatever they were before (a copied-in
    // data.xml of 0644, say).
    const QString log = path(QStringLiteral("data/data.xml"));
    put(log, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(log).constData(), 0644), 0);
    ASSERT_TRUE(WriteStringToFile("new", log));
    EXPECT_EQ(modeOf(log), mode_t(0600));
    const QString appended = path(QStringLiteral("data/x.log"));
    ASSERT_TRUE(AppendToFile("1", appended));
    ASSERT_TRUE(AppendToFile("2", appended));
    EXPECT_EQ(bytesOf(appended), QByteArray("12"));
    EXPECT_EQ(modeOf(appended), mode_t(0600));
    EXPECT_EQ(dataFiles(), (QStringList{QStringLiteral("data.xml"), QStringLiteral("new.csv"), QStringLiteral("x.log")}));
}

TEST_F(SafeFiles, TheLogIsPrivateAndNeverWrittenThroughALink)
{
    const QString log = path(QStringLiteral("data/program.log"));
    ASSERT_TRUE(QFile::link(victim, log));
    const bool wasLogging = LoggingEnabled();
    SetLoggingEnabled(true);
    WriteLogLine(QStringLiteral("a line"), log);
    EXPECT_EQ(bytesOf(victim), QByteArray("the victim's own content"));
    QFile::remove(log);
    // A caller's name with a line break and a terminal command stays on its one line.
    WriteLogLine(QStringLiteral("caller x\r\n1.1.2000 0:00:00 forged\x1b[2J"), log);
    SetLoggingEnabled(wasLogging);
    EXPECT_EQ(modeOf(log), mode_t(0600));
    const QByteArray text = bytesOf(log);
    EXPECT_EQ(text.count("\r\n"), 1) << text.constData();
    EXPECT_TRUE(text.contains("caller x\\x0D\\x0A1.1.2000 0:00:00 forged\\x1B[2J\r\n")) << text.constData();
}

TEST_F(SafeFiles, CreatingANewFileNeverReplacesWhatStandsUnderTheName)
{
    const QString dangling = path(QStringLiteral("data/kept.txt"));
    const QString wouldBe = path(QStringLiteral("outside/made-through-link"));
    ASSERT_TRUE(QFile::link(wouldBe, dangling));
    QString error;
    EXPECT_FALSE(CreateNewFile("x", dangling, &error));
    EXPECT_FALSE(QFileInfo::exists(wouldBe));
    const QString fresh = path(QStringLiteral("data/fresh.txt"));
    ASSERT_TRUE(CreateNewFile("x", fresh, &error)) << error.toStdString();
    EXPECT_EQ(modeOf(fresh), mode_t(0600));
    EXPECT_FALSE(CreateNewFile("y", fresh, &error));
    EXPECT_EQ(bytesOf(fresh), QByteArray("x"));
}

TEST_F(SafeFiles, ReadersTakeRegularFilesOnlyAndNeverBlock)
{
    // A pipe nobody writes into: opening it for reading the usual way waits for ever.
    const QString fifo = path(QStringLiteral("data/phonebook.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QByteArray bytes;
    QString error;
    EXPECT_FALSE(ReadRegularFile(fifo, bytes, &error));
    EXPECT_TRUE(error.contains(fifo) && error.contains(QStringLiteral("roura"))) << error.toStdString();
    EXPECT_TRUE(ReadFileToString(fifo).isNull());
    EXPECT_FALSE(ReadRegularFile(QStringLiteral("/dev/zero"), bytes, &error)); // would never end
    EXPECT_TRUE(error.contains(QStringLiteral("zařízení"))) << error.toStdString();
    EXPECT_FALSE(ReadRegularFile(path(QStringLiteral("data")), bytes, &error));
    EXPECT_FALSE(ReadRegularFile(path(QStringLiteral("data/missing")), bytes, &error));

    // A link to a regular file is read; an empty file is empty, not missing.
    const QString link = path(QStringLiteral("data/link"));
    ASSERT_TRUE(QFile::link(victim, link));
    ASSERT_TRUE(ReadRegularFile(link, bytes, &error));
    EXPECT_EQ(bytes, QByteArray("the victim's own content"));
    EXPECT_FALSE(ReadRegularFile(link, bytes, &error, 4));
    EXPECT_TRUE(error.contains(QStringLiteral("příliš velký")));
    put(path(QStringLiteral("data/empty")), QByteArray());
    EXPECT_FALSE(ReadFileToString(path(QStringLiteral("data/empty"))).isNull());
}

TEST_F(SafeFiles, AWriteThatDoesNotFitFailsAndKeepsTheOldFile)
{
    // The file-size limit gives a write the same failure a full disk does, to any user.
    const QString target = path(QStringLiteral("data/calls.csv"));
    put(target, "old export");
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool written = ReplaceFile(QByteArray(5000, 'x'), target, TReplaceRule::UserTarget, &error);
    const bool smallWritten = ReplaceFile(QByteArray(10, 'y'), path(QStringLiteral("data/small")), TReplaceRule::UserTarget);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_TRUE(error.contains(target) && error.contains(QStringLiteral("větší, než systém dovoluje"))) << error.toStdString();
    EXPECT_EQ(bytesOf(target), QByteArray("old export"));
    EXPECT_TRUE(smallWritten);
    EXPECT_EQ(dataFiles(), (QStringList{QStringLiteral("calls.csv"), QStringLiteral("small")}));
}

TEST_F(SafeFiles, ASmallWriteToAFullFileSystemFailsAndKeepsTheOldFile)
{
    const QString mountPoint = path(QStringLiteral("full"));
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    if (::geteuid() != 0 || ::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "a small file system of its own needs the superuser's mount (tmpfs)";
    const QString target = JoinPath(mountPoint, QStringLiteral("calls.csv"));
    put(target, "old export");
    // The rest of the space taken.
    {
        QFile filler(JoinPath(mountPoint, QStringLiteral("filler")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
    }
    QString error;
    const bool written = ReplaceFile("a small export", target, TReplaceRule::UserTarget, &error);
    const QByteArray after = bytesOf(target);
    const QStringList left = QDir(mountPoint).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH);
    EXPECT_FALSE(written);
    EXPECT_TRUE(error.contains(QStringLiteral("na disku není volné místo"))) << error.toStdString();
    EXPECT_EQ(after, QByteArray("old export"));
    EXPECT_EQ(left, (QStringList{QStringLiteral("calls.csv"), QStringLiteral("filler")}));
}

TEST(ControlCharacters, AreWrittenVisiblyAndOnlyThey)
{
    EXPECT_EQ(EscapeControlCharacters(QStringLiteral("Žofie +420 603")), QStringLiteral("Žofie +420 603"));
    EXPECT_EQ(EscapeControlCharacters(QString::fromUtf16(u"a\u0001b\u001b[31m\u007f\u009b\ufffe")),
              QStringLiteral("a\\x01b\\x1B[31m\\x7F\\x9B\\uFFFE"));
    EXPECT_EQ(EscapeControlCharacters(QString(QChar(0)) + QStringLiteral("x")), QStringLiteral("\\x00x"));
    EXPECT_EQ(EscapeControlCharacters(QStringLiteral("a\tb\r\n\x01"), QStringLiteral("\t\r\n")),
              QStringLiteral("a\tb\r\n\\x01"));
}
