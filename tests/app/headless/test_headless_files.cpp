// The windowless program among hostile files: links, pipes and other users' files where it
// reads and writes, a disk that is full. Nothing outside the data folder and the named
// export target is ever written, nothing blocks, and a write is never reported done when
// it is not on the disk.
#include "headlessprocess.h"
#include "threecalls.h"

#include "codepage1250.h"
#include "formatsettings.h"
#include "myutils.h"
#include "udmcd.h"

#include <QDirIterator>
#include <QFileInfo>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t modeOf(const QString &name)
{
    struct stat st {};
    ::lstat(QFile::encodeName(name).constData(), &st);
    return st.st_mode & 07777;
}

void makeFifo(const QString &name) { ASSERT_EQ(::mkfifo(QFile::encodeName(name).constData(), 0600), 0) << name.toStdString(); }

class HeadlessFiles : public HeadlessProcess {
protected:
    void SetUp() override
    {
        HeadlessProcess::SetUp();
        outside = dir.filePath(QStringLiteral("outside"));
        ASSERT_TRUE(QDir().mkpath(outside));
        data = dir.filePath(QStringLiteral("home"));
        ASSERT_TRUE(QDir().mkpath(data));
    }

    // Three calls in the log of the data folder, written by the call-data module itself.
    void FillCallLog()
    {
        const QString log = JoinPath(data, QStringLiteral("data.xml"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TEMBREL_DELIVERED_DATA), log));
        QFile::setPermissions(log, QFile::ReadOwner | QFile::WriteOwner);
        WriteThreeCalls(data);
    }

    void LaunchIn(const QString &folder, QStringList args)
    {
        args << QStringLiteral("--datadir") << folder;
        output.clear();
        host.setProcessEnvironment(env);
        host.start(QStringLiteral(TEMBREL_HEADLESS_EXE), args);
        ASSERT_TRUE(host.waitForStarted(10000));
    }

    // One export run to its end: the exit code, with standard output and error in output.
    int Export(const QStringList &args)
    {
        LaunchIn(data, QStringList{QStringLiteral("--export")} + args);
        EXPECT_TRUE(host.waitForFinished(30000)) << "the export must not hang";
        if (host.state() != QProcess::NotRunning) {
            host.kill();
            host.waitForFinished(5000);
        }
        output += QString::fromLocal8Bit(host.readAllStandardOutput() + host.readAllStandardError());
        return host.exitCode();
    }

    // Every file under the folder with its bytes, links and pipes named as such.
    static QMap<QString, QByteArray> Snapshot(const QString &folder)
    {
        QMap<QString, QByteArray> files;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString name = it.next();
            const QFileInfo info(name);
            QByteArray what;
            if (info.isSymLink())
                what = "link to " + QFile::encodeName(info.symLinkTarget());
            else if (info.isDir())
                what = "folder";
            else if (!info.isFile())
                what = "special";
            else
                what = ReadFileToString(name) + " mode " + QByteArray::number(modeOf(name), 8) + " owner "
                    + QByteArray::number(info.ownerId());
            files.insert(QDir(folder).relativeFilePath(name), what);
        }
        return files;
    }

    // A file of the outside world that a link or a slip could reach.
    QString Victim(const QString &name, const QByteArray &bytes = "not yours to write")
    {
        const QString file = JoinPath(outside, name);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return file;
    }

    QString outside;
    QString data;
};

} // namespace

TEST_F(HeadlessFiles, AnExportNeverWritesThroughALinkOrIntoAPipeOrOverAnotherUsersFile)
{
    FillCallLog();
    // The README's example: an export into a folder every user may write into, like /tmp.
    const QString shared = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString victim = Victim(QStringLiteral("victim.txt"));
    const auto before = Snapshot(outside);

    for (const char *name : {"calls.csv", "calls.html", "calls.xls", "calls.pdf"}) {
        const QString target = JoinPath(shared, QString::fromLatin1(name));
        ASSERT_TRUE(QFile::link(victim, target));
        EXPECT_EQ(Export({target}), 1) << name << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("tembrel-headless: Soubor %1 nelze zapsat: je to symbolický odkaz").arg(target)))
            << output.toStdString();
        EXPECT_FALSE(output.contains(QStringLiteral("EXPORTED")));
        EXPECT_TRUE(QFileInfo(target).isSymLink());
    }
    const QString pipe = JoinPath(shared, QStringLiteral("pipe.csv"));
    makeFifo(pipe);
    EXPECT_EQ(Export({pipe}), 1);
    EXPECT_TRUE(output.contains(QStringLiteral("je to roura"))) << output.toStdString();

    if (::geteuid() == 0) {
        // Another user's file: as root, simulated by a file given to nobody.
        const QString theirs = JoinPath(shared, QStringLiteral("theirs.csv"));
        QFile f(theirs);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("their file");
        f.close();
        ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
        EXPECT_EQ(Export({theirs}), 1);
        EXPECT_TRUE(output.contains(QStringLiteral("patří jinému uživateli"))) << output.toStdString();
        EXPECT_EQ(ReadFileToString(theirs), QByteArray("their file"));
    }
    EXPECT_EQ(Snapshot(outside), before);

    // A new file there is made, readable by the user alone.
    const QString fresh = JoinPath(shared, QStringLiteral("fresh.csv"));
    EXPECT_EQ(Export({fresh}), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("EXPORTED ") + fresh));
    EXPECT_EQ(modeOf(fresh), mode_t(0600));
}

TEST_F(HeadlessFiles, AnExportThatDoesNotFitFailsAndKeepsTheOldFile)
{
    FillCallLog();
    const QString target = JoinPath(data, QStringLiteral("calls.csv"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old export");
    }
    // Every file of the program may hold 100 bytes: the export (four lines) does not fit.
    host.setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 100;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(Export({target}), 1) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("nelze zapsat"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("EXPORTED")));
    EXPECT_EQ(ReadFileToString(target), QByteArray("old export"));
    host.setChildProcessModifier({});

    // A file system with no room left: the small export fails before anything is replaced.
    const QString full = dir.filePath(QStringLiteral("full"));
    ASSERT_TRUE(QDir().mkpath(full));
    if (::geteuid() != 0 || ::mount("tmpfs", QFile::encodeName(full).constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "a small file system of its own needs the superuser's mount (tmpfs)";
    const QString onFull = JoinPath(full, QStringLiteral("calls.csv"));
    {
        QFile f(onFull);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old export");
        f.close();
        QFile filler(JoinPath(full, QStringLiteral("filler")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
    }
    const int code = Export({onFull});
    const QByteArray after = ReadFileToString(onFull);
    const QStringList left = QDir(full).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    ::umount2(QFile::encodeName(full).constData(), MNT_DETACH);
    EXPECT_EQ(code, 1) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Soubor %1 nelze zapsat: na disku není volné místo").arg(onFull)))
        << output.toStdString();
    EXPECT_EQ(after, QByteArray("old export"));
    EXPECT_EQ(left, (QStringList{QStringLiteral("calls.csv"), QStringLiteral("filler")}));
}

TEST_F(HeadlessFiles, APipeInPlaceOfAFileNeitherBlocksTheStartNorTheExport)
{
    FillCallLog();
    // The template file of --template: a pipe nobody writes into.
    makeFifo(JoinPath(data, QStringLiteral("frg_audio.dbo")));
    EXPECT_EQ(Export({JoinPath(data, QStringLiteral("t.csv")), QStringLiteral("--template"), QStringLiteral("Tisk")}), 1);
    EXPECT_TRUE(output.contains(QStringLiteral("frg_audio.dbo nelze číst: je to roura"))) << output.toStdString();

    // Pipes for the phonebook, the record format, the settings and the log: the logger
    // starts, and SIGTERM ends it as always.
    for (const char *name : {"phonebook.txt", "audiorec.dat", "tembrel-headless.ini", "tembrel-headless.log"}) {
        QFile::remove(JoinPath(data, QString::fromLatin1(name)));
        makeFifo(JoinPath(data, QString::fromLatin1(name)));
    }
    LaunchIn(data, {QStringLiteral("-simulate")});
    ASSERT_TRUE(WaitForOutput(QStringLiteral("READY"))) << output.toStdString();
    Terminate();
}

TEST_F(HeadlessFiles, NothingOutsideTheDataFolderAndTheExportTargetIsEverWritten)
{
    // A call log copied in as a user copies it: readable by every user.
    FillCallLog();
    const QString callLog = JoinPath(data, QStringLiteral("data.xml"));
    ASSERT_EQ(::chmod(QFile::encodeName(callLog).constData(), 0644), 0);
    // A link in every place the logger writes a file of its own, each to a file outside.
    ASSERT_TRUE(QFile::link(Victim(QStringLiteral("log")), JoinPath(data, QStringLiteral("tembrel-headless.log"))));
    ASSERT_TRUE(QDir().mkpath(JoinPath(data, QStringLiteral("data"))));
    ASSERT_TRUE(QFile::link(Victim(QStringLiteral("recording")), JoinPath(data, QStringLiteral("data/0000004.wav"))));
    ASSERT_TRUE(QFile::link(Victim(QStringLiteral("export")), JoinPath(data, QStringLiteral("export.csv"))));
    const QString validLog = Victim(QStringLiteral("data.xml"), ReadFileToString(callLog));
    const auto before = Snapshot(outside);

    LaunchIn(data, {QStringLiteral("-simulate")});
    ASSERT_TRUE(WaitForOutput(QStringLiteral("READY"))) << output.toStdString();
    ASSERT_EQ(LineSim({QStringLiteral("ring 603123456; +0.05 answer; +0.5 hangup")}), 0) << simErr.toStdString();
    ASSERT_TRUE(WaitForOutput(QStringLiteral("number=603123456 "))) << output.toStdString();
    Terminate();
    EXPECT_EQ(ReadRows(callLog).size(), 4);
    EXPECT_EQ(modeOf(callLog), mode_t(0600)) << "call records are as private as recordings";
    EXPECT_EQ(Export({JoinPath(data, QStringLiteral("export.csv"))}), 1);
    EXPECT_EQ(Snapshot(outside), before);

    // The call log itself a link: the logger refuses to start rather than write through it
    // or part from it silently.
    ASSERT_TRUE(QFile::remove(callLog));
    ASSERT_TRUE(QFile::link(validLog, callLog));
    LaunchIn(data, {QStringLiteral("-simulate")});
    ASSERT_TRUE(host.waitForFinished(20000));
    output += QString::fromLocal8Bit(host.readAllStandardOutput() + host.readAllStandardError());
    EXPECT_EQ(host.exitCode(), 1) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("READY")));
    EXPECT_EQ(Snapshot(outside), before);

    // The lock and the log as another user's files (a run with sudo): whatever the logger
    // makes of them, it writes into none of them.
    ASSERT_TRUE(QFile::remove(callLog));
    ASSERT_TRUE(QFile::copy(validLog, callLog));
    QFile::remove(JoinPath(data, QStringLiteral(".tembrel.lock")));
    ASSERT_TRUE(QFile::link(Victim(QStringLiteral("lock")), JoinPath(data, QStringLiteral(".tembrel.lock"))));
    const auto withLock = Snapshot(outside);
    if (::geteuid() == 0) {
        const QString log = JoinPath(data, QStringLiteral("tembrel-headless.log"));
        QFile::remove(log);
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("their log");
        f.close();
        ASSERT_EQ(::chown(QFile::encodeName(log).constData(), 65534, 65534), 0);
    }
    LaunchIn(data, {QStringLiteral("-simulate")});
    if (WaitForOutput(QStringLiteral("READY")))
        Terminate();
    else
        host.waitForFinished(20000);
    EXPECT_EQ(Snapshot(outside), withLock);
    if (::geteuid() == 0) {
        EXPECT_EQ(ReadFileToString(JoinPath(data, QStringLiteral("tembrel-headless.log"))), QByteArray("their log"));
    }
}

TEST_F(HeadlessFiles, OutputLinesCarryNoRawControlCharacters)
{
    FillCallLog();
    // A name with a terminal command and a line break, given by whoever named the file.
    const QString target = JoinPath(data, QStringLiteral("a\x1b[2J\nEXPORTED fake.csv"));
    EXPECT_EQ(Export({target}), 0) << output.toStdString();
    EXPECT_FALSE(output.contains(QChar(0x1b))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("a\\x1B[2J\\x0AEXPORTED fake.csv"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("\nEXPORTED fake.csv")));
}
