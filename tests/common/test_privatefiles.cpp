// Files other users must not reach: the private temporary folder, opening without
// following links, moving without replacing, and the data folder lock.
#include "datafolderlock.h"
#include "myutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <utility>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray fileBytes(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// TMPDIR, XDG_RUNTIME_DIR and XDG_DATA_HOME pointed into a folder of the test's own,
// with two data folders in it.
class PrivateTemp : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        oldTmp = qgetenv("TMPDIR");
        oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        oldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("TMPDIR", QFile::encodeName(root.path()));
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_DATA_HOME", QFile::encodeName(JoinPath(root.path(), QStringLiteral("home"))));
        mine = JoinPath(root.path(), QStringLiteral("tembrel-") + QString::number(::geteuid()));
        dataA = JoinPath(root.path(), QStringLiteral("a"));
        dataB = JoinPath(root.path(), QStringLiteral("b"));
        ASSERT_TRUE(QDir().mkpath(dataA));
        ASSERT_TRUE(QDir().mkpath(dataB));
        ASSERT_TRUE(QDir().mkpath(JoinPath(root.path(), QStringLiteral("home"))));
    }
    void TearDown() override
    {
        qputenv("TMPDIR", oldTmp);
        for (const auto &[name, value] : {std::pair{"XDG_RUNTIME_DIR", oldRuntime}, std::pair{"XDG_DATA_HOME", oldDataHome}}) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    static mode_t modeOf(const QString &path)
    {
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 07777;
    }
    static QString areaOf(const QString &data) { return JoinPath(data, QStringLiteral(".tembrel-tmp")); }
    QTemporaryDir root;
    QByteArray oldTmp, oldRuntime, oldDataHome;
    QString mine, dataA, dataB;
};

} // namespace

TEST_F(PrivateTemp, OneClosedFolderPerUserAndDataDirectory)
{
    QString error;
    const QString a = PrivateTempDirectory(dataA, &error);
    ASSERT_FALSE(a.isEmpty()) << error.toStdString();
    const QString b = PrivateTempDirectory(dataB);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, PrivateTempDirectory(dataA + QLatin1Char('/')));
    // Without a runtime folder: the data folder's own private area, never the shared one.
    EXPECT_EQ(a, areaOf(dataA));
    EXPECT_FALSE(QFileInfo::exists(mine));
    EXPECT_EQ(modeOf(a), 0700u);
    // A folder of ours left open to others is closed again.
    ::chmod(QFile::encodeName(a).constData(), 0777);
    EXPECT_EQ(PrivateTempDirectory(dataA), a);
    EXPECT_EQ(modeOf(a), 0700u);
    // A usable runtime folder of the user is preferred, one folder per data folder in it.
    const QString runtime = JoinPath(root.path(), QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    const QString inRuntime = PrivateTempDirectory(dataA);
    EXPECT_TRUE(inRuntime.startsWith(runtime + QLatin1Char('/')));
    EXPECT_NE(inRuntime, PrivateTempDirectory(dataB));
    EXPECT_EQ(modeOf(QFileInfo(inRuntime).path()), 0700u);
    // Both places are where an interrupted run may have left its files, the best first.
    EXPECT_EQ(PrivateTempDirectories(dataA), (QStringList{inRuntime, a}));
    // One open to others is not used.
    ::chmod(QFile::encodeName(runtime).constData(), 0777);
    EXPECT_EQ(PrivateTempDirectory(dataA), a);
}

TEST_F(PrivateTemp, AFolderPlantedByAnotherIsPassedOverNeverLeavingNothing)
{
    // Another user took the shared temporary folder's name first: that costs nothing now.
    ASSERT_TRUE(QDir().mkpath(mine));
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(mine).constData(), 65534, 65534), 0);
    }
    QString error;
    EXPECT_EQ(PrivateTempDirectory(dataA, &error), areaOf(dataA)) << error.toStdString();
    QDir(areaOf(dataA)).removeRecursively();

    // A link in place of the data folder's area, pointing at a folder the attacker reads:
    // refused, and the user's data folder serves.
    const QString trap = JoinPath(root.path(), QStringLiteral("trap"));
    ASSERT_TRUE(QDir().mkpath(trap));
    ASSERT_TRUE(QFile::link(trap, areaOf(dataA)));
    const QString chosen = PrivateTempDirectory(dataA, &error);
    EXPECT_TRUE(chosen.startsWith(JoinPath(root.path(), QStringLiteral("home/tembrel/.tembrel-tmp/")))) << chosen.toStdString();
    EXPECT_EQ(modeOf(chosen), 0700u);
    EXPECT_TRUE(QDir(trap).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    EXPECT_FALSE(PrivateTempDirectories(dataA).contains(areaOf(dataA)));

    // Every place taken: no folder, and the reasons name them.
    QDir(JoinPath(root.path(), QStringLiteral("home"))).removeRecursively();
    QFile blocker(JoinPath(root.path(), QStringLiteral("home")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    if (::geteuid() != 0) {
        QFile::remove(mine);
        QFile::link(trap, mine);
    }
    EXPECT_TRUE(PrivateTempDirectory(dataA, &error).isEmpty());
    EXPECT_TRUE(error.contains(areaOf(dataA))) << error.toStdString();
    EXPECT_TRUE(error.contains(mine)) << error.toStdString();
}

TEST_F(PrivateTemp, CreatingNeverFollowsALinkNorWaitsOnAPipe)
{
    const QString victim = JoinPath(root.path(), QStringLiteral("victim"));
    writeFile(victim, "precious");
    const QString link = JoinPath(root.path(), QStringLiteral("link.wav"));
    ASSERT_TRUE(QFile::link(victim, link));
    QString error;
    EXPECT_EQ(CreateFileNoFollow(link, &error), -1);
    EXPECT_EQ(fileBytes(victim), QByteArray("precious"));
    const QString pipe = JoinPath(root.path(), QStringLiteral("pipe.wav"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_EQ(CreateFileNoFollow(pipe, &error), -1);
    const QString plain = JoinPath(root.path(), QStringLiteral("plain.wav"));
    writeFile(plain, "old content");
    const int fd = CreateFileNoFollow(plain, &error);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "new", 3), 3);
    ::close(fd);
    EXPECT_EQ(fileBytes(plain), QByteArray("new"));
}

TEST_F(PrivateTemp, MovingNeverReplacesAndCrossesFileSystems)
{
    const QString a = JoinPath(root.path(), QStringLiteral("a.wav"));
    const QString b = JoinPath(root.path(), QStringLiteral("b.wav"));
    writeFile(a, "first");
    writeFile(b, "second");
    QString error;
    EXPECT_FALSE(MoveFileNoReplace(a, b, &error));
    EXPECT_EQ(fileBytes(a), QByteArray("first"));
    EXPECT_EQ(fileBytes(b), QByteArray("second"));
    const QString c = JoinPath(root.path(), QStringLiteral("c.wav"));
    EXPECT_TRUE(MoveFileNoReplace(a, c, &error));
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_EQ(fileBytes(c), QByteArray("first"));

    // Onto another file system the file is copied whole and linked in under its name.
    QTemporaryDir other(QStringLiteral("/dev/shm/tembrel-test-XXXXXX"));
    struct stat here {}, there {};
    if (!other.isValid() || ::stat(QFile::encodeName(root.path()).constData(), &here) != 0
        || ::stat(QFile::encodeName(other.path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    const QByteArray big(300000, 'x');
    writeFile(a, big);
    const QString far = JoinPath(other.path(), QStringLiteral("far.wav"));
    EXPECT_TRUE(MoveFileNoReplace(a, far, &error)) << error.toStdString();
    EXPECT_EQ(fileBytes(far), big);
    EXPECT_FALSE(QFile::exists(a));
    writeFile(a, "again");
    EXPECT_FALSE(MoveFileNoReplace(a, far, &error));
    EXPECT_EQ(fileBytes(far), big);
    EXPECT_EQ(QDir(other.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(DataFolderLock, ASecondProcessIsRefusedAndToldWhoHoldsTheFolder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(done[1]);
        ::close(ready[0]);
        ::alarm(60); // never outlives a parent that gave up
        TDataFolderLock lock;
        const char ok = lock.Acquire(folder.path()) && lock.Held() ? 'y' : 'n';
        [[maybe_unused]] ssize_t n = ::write(ready[1], &ok, 1);
        char byte;
        n = ::read(done[0], &byte, 1);
        ::_exit(0);
    }
    ::close(done[0]);
    ::close(ready[1]);
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    TDataFolderLock lock;
    QString error;
    EXPECT_FALSE(lock.Acquire(folder.path(), &error));
    EXPECT_TRUE(error.contains(folder.path())) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("PID %1").arg(child))) << error.toStdString();
    EXPECT_TRUE(error.contains(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
    // Once the holder is gone the folder is free, and a second holder in this process shares it.
    ::close(done[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(lock.Acquire(folder.path(), &error));
    TDataFolderLock same;
    EXPECT_TRUE(same.Acquire(folder.path()));
    same.Release();
    EXPECT_TRUE(lock.Held());
    ::close(ready[0]);
}

namespace {
// Whether Acquire in another process, as the given user (-1: this one), takes the lock.
char AcquireInChild(const QString &folder, int uid, QString *error)
{
    int result[2];
    if (::pipe(result) != 0)
        return '?';
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(result[0]);
        ::alarm(60);
        if (uid >= 0 && (::setgid(gid_t(uid)) != 0 || ::setuid(uid_t(uid)) != 0))
            ::_exit(99);
        TDataFolderLock lock;
        QString why;
        const bool taken = lock.Acquire(folder, &why);
        const QByteArray answer = (taken ? QByteArray("y") : QByteArray("n")) + why.toUtf8();
        [[maybe_unused]] const ssize_t n = ::write(result[1], answer.constData(), size_t(answer.size()));
        ::_exit(0);
    }
    ::close(result[1]);
    QByteArray answer;
    char buffer[512];
    ssize_t got;
    while ((got = ::read(result[0], buffer, sizeof buffer)) > 0)
        answer.append(buffer, int(got));
    ::close(result[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (error)
        *error = QString::fromUtf8(answer.mid(1));
    return answer.isEmpty() ? '?' : answer.at(0);
}
} // namespace

TEST(DataFolderLock, ALockThatCannotBeTakenRefusesWithTheReason)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString lockFile = TDataFolderLock::LockFileName(folder.path());
    const QString elsewhere = JoinPath(folder.path(), QStringLiteral("elsewhere"));
    writeFile(elsewhere, "someone's file");
    QString error;
    // A link: not followed (the target is untouched), and the start is refused.
    ASSERT_TRUE(QFile::link(elsewhere, lockFile));
    EXPECT_EQ(AcquireInChild(folder.path(), -1, &error), 'n');
    EXPECT_TRUE(error.contains(folder.path()) && error.contains(QStringLiteral("symbolický odkaz"))) << error.toStdString();
    EXPECT_EQ(fileBytes(elsewhere), QByteArray("someone's file"));
    QFile::remove(lockFile);
    // A folder.
    ASSERT_TRUE(QDir().mkpath(lockFile));
    EXPECT_EQ(AcquireInChild(folder.path(), -1, &error), 'n');
    EXPECT_TRUE(error.contains(QStringLiteral("je složka"))) << error.toStdString();
    QDir().rmdir(lockFile);
    // A pipe: refused at once, never waited on.
    ASSERT_EQ(::mkfifo(QFile::encodeName(lockFile).constData(), 0600), 0);
    EXPECT_EQ(AcquireInChild(folder.path(), -1, &error), 'n');
    EXPECT_TRUE(error.contains(QStringLiteral("není obyčejný soubor"))) << error.toStdString();
    QFile::remove(lockFile);
    // A lock file of another user (left by a run as the superuser) in a folder of this one.
    if (::geteuid() == 0) {
        writeFile(lockFile, "1 tembrel\n");
        ::chmod(QFile::encodeName(lockFile).constData(), 0600);
        ASSERT_EQ(::chown(QFile::encodeName(folder.path()).constData(), 65534, 65534), 0);
        EXPECT_EQ(AcquireInChild(folder.path(), 65534, &error), 'n');
        EXPECT_TRUE(error.contains(QStringLiteral("patří jinému uživateli (UID 0)"))) << error.toStdString();
        // Readable to the other user too: still not the user's own lock.
        ::chmod(QFile::encodeName(lockFile).constData(), 0644);
        EXPECT_EQ(AcquireInChild(folder.path(), 65534, &error), 'n');
        // Gone: the user's own lock is taken as before.
        QFile::remove(lockFile);
        EXPECT_EQ(AcquireInChild(folder.path(), 65534, &error), 'y') << error.toStdString();
    }
    // A plain folder: taken.
    QFile::remove(lockFile);
    ::chown(QFile::encodeName(folder.path()).constData(), ::geteuid(), ::getegid());
    EXPECT_EQ(AcquireInChild(folder.path(), -1, &error), 'y') << error.toStdString();
}
