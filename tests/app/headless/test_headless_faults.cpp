// The windowless program under faults: a second logger on the same folder, a disk that
// fills up, a hostile record format, a call log that is a pipe or cannot be written, and
// kills at random points of a stream of calls.
#include "headlessprocess.h"

#include "myutils.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtEndian>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

uint32_t U32At(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<uint32_t>(reinterpret_cast<const uchar *>(bytes.constData() + offset));
}

class HeadlessFaults : public HeadlessProcess {
protected:
    QString DataFile() const { return dir.filePath(QStringLiteral("data.xml")); }
    QString Recording(int id) const { return dir.filePath(QStringLiteral("data/%1.wav").arg(id, 7, 10, QLatin1Char('0'))); }

    // Every row that claims a recording has it, whole: a RIFF file whose sizes describe it.
    void ExpectInvariants()
    {
        QList<QMap<QString, QString>> rows;
        ASSERT_NO_THROW(rows = ReadRows(DataFile()));
        for (const auto &row : rows) {
            const long long size = row.value(QStringLiteral("AUDIOSIZE")).toLongLong();
            const int id = row.value(QStringLiteral("IDAUDIO")).toInt();
            SCOPED_TRACE(QStringLiteral("row %1").arg(id).toStdString());
            if (size <= 0)
                continue;
            QFile file(Recording(id));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            ASSERT_EQ(bytes.size(), size);
            ASSERT_GE(bytes.size(), 44);
            EXPECT_EQ(bytes.left(4), QByteArray("RIFF"));
            EXPECT_EQ(U32At(bytes, 4), uint32_t(bytes.size() - 8));
        }
    }
};

TEST_F(HeadlessFaults, ASecondLoggerOnTheSameFolderRefusesToStart)
{
    InstallCallLog();
    StartHost();
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(TEMBREL_HEADLESS_EXE), {QStringLiteral("-simulate"), QStringLiteral("--datadir"), dir.path()});
    ASSERT_TRUE(second.waitForFinished(20000));
    const QString out = QString::fromLocal8Bit(second.readAllStandardOutput());
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(out.contains(QStringLiteral("ERROR Datovou složku %1 již používá").arg(dir.path()))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("tembrel-headless (PID %1)").arg(host.processId()))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("READY")));
    // The first one goes on logging.
    ASSERT_EQ(LineSim({QStringLiteral("ring 1; +0.05 answer; +0.3 hangup")}), 0) << simErr.toStdString();
    ASSERT_TRUE(WaitForOutput(QStringLiteral("number=1 "))) << output.toStdString();
    Terminate();
    EXPECT_EQ(ReadRows(DataFile()).size(), 1);
}

TEST_F(HeadlessFaults, AFullDiskCutsTheRecordingAndSaysSo)
{
    InstallCallLog();
    // Every file of the program may hold 64 KiB: the recording (22 050 B/s) is cut after
    // about three seconds, the log and data.xml stay far below.
    host.setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 65536;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    StartHost();
    ASSERT_EQ(LineSim({QStringLiteral("ring 603123456; +0.05 answer; +5 hangup")}), 0) << simErr.toStdString();
    ASSERT_TRUE(WaitForOutput(QStringLiteral("number=603123456 "))) << output.toStdString();
    Terminate();
    EXPECT_TRUE(output.contains(QStringLiteral("CALL type=3 audio=2 "))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("WARNING Nahrávka hovoru ID=1 je neúplná"))) << output.toStdString();
    const QString log = QString::fromUtf8(ReadFileToString(dir.filePath(QStringLiteral("tembrel-headless.log"))));
    EXPECT_TRUE(log.contains(QStringLiteral("nahrávka je neúplná"))) << log.toStdString();
    // The system's reason, not a lost one.
    const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
    EXPECT_TRUE(log.contains(reason)) << log.toStdString();
    EXPECT_TRUE(output.contains(reason)) << output.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Unknown error"))) << log.toStdString();
    const auto rows = ReadRows(DataFile());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(QStringLiteral("AUDIOTYPE")), QStringLiteral("2"));
    const QByteArray wave = ReadFileToString(Recording(1));
    ASSERT_GT(wave.size(), 44);
    EXPECT_LE(wave.size(), 65536);
    EXPECT_EQ(rows[0].value(QStringLiteral("AUDIOSIZE")), QString::number(wave.size()));
    EXPECT_EQ(U32At(wave, 4), uint32_t(wave.size() - 8));
    EXPECT_EQ(U32At(wave, 40), uint32_t(wave.size() - 44));
    ExpectInvariants();
}

TEST_F(HeadlessFaults, ARecordFormatTheCodecsRefuseIsReportedAndTheDefaultUsed)
{
    InstallCallLog();
    ASSERT_TRUE(WriteStringToFile(QByteArray(512, '\0'), dir.filePath(QStringLiteral("audiorec.dat"))));
    StartHost();
    EXPECT_TRUE(output.contains(QStringLiteral("WARNING Formát nahrávání v souboru"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QRegularExpression(QStringLiteral("RECORDING [^\n]+: \\S+"))));
    ASSERT_EQ(LineSim({QStringLiteral("ring 2; +0.05 answer; +0.6 hangup")}), 0) << simErr.toStdString();
    ASSERT_TRUE(WaitForOutput(QStringLiteral("number=2 "))) << output.toStdString();
    Terminate();
    EXPECT_TRUE(output.contains(QStringLiteral("CALL type=3 audio=1 "))) << output.toStdString();
    EXPECT_GT(QFileInfo(Recording(1)).size(), 44);
    ExpectInvariants();
}

TEST_F(HeadlessFaults, ACallLogThatIsAPipeEndsTheStartAtOnce)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(DataFile()).constData(), 0600), 0);
    Launch({QStringLiteral("-simulate")});
    ASSERT_TRUE(host.waitForFinished(20000)) << "the start blocked on the pipe";
    EXPECT_EQ(host.exitCode(), 1);
    EXPECT_TRUE(QString::fromLocal8Bit(host.readAllStandardOutput()).contains(QStringLiteral("ERROR Chyba - nelze otevřít")));
}

TEST_F(HeadlessFaults, ACallLogThatCannotBeWrittenIsWarnedOfAtStart)
{
    InstallCallLog();
    if (::geteuid() == 0) {
        // The superuser writes through any mode: run as nobody, in a folder nobody owns.
        for (const QString &path : {dir.path(), DataFile(), dir.filePath(QStringLiteral("tmp"))})
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        host.setChildProcessModifier([] {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(99);
        });
    }
    QFile::setPermissions(DataFile(), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    StartHost();
    EXPECT_TRUE(output.contains(QStringLiteral("WARNING Chyba - do datového úložiště nelze zapisovat (%1)").arg(DataFile())))
        << output.toStdString();
    Terminate();
}

TEST_F(HeadlessFaults, ARecordingTheReadOnlyDataFolderCannotTakeIsKeptWhereALogoutLeavesIt)
{
    InstallCallLog();
    // The runtime folder (wiped at logout) holds the temporary recording; the user's data
    // folder is writable, the data folder is not.
    const QString runtime = dir.filePath(QStringLiteral("run"));
    const QString home = dir.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("data"))));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    if (::geteuid() == 0) {
        // The superuser writes through any mode: run as nobody.
        for (const QString &path : {dir.path(), DataFile(), dir.filePath(QStringLiteral("tmp")), runtime, home,
                                    dir.filePath(QStringLiteral("data"))})
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        host.setChildProcessModifier([] {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(99);
        });
    }
    const auto readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
    QFile::setPermissions(dir.filePath(QStringLiteral("data")), readOnly);
    QFile::setPermissions(dir.path(), readOnly);
    // The call comes from a scenario: the line's control socket cannot be made in the folder.
    const QString scenario = dir.filePath(QStringLiteral("tmp/call.scn"));
    // A second and a half of conversation: even a loaded machine captures some of it.
    ASSERT_TRUE(WriteStringToFile("+0.3 ring 603123456\n+0.05 answer\n+1.5 hangup\n", scenario));
    QFile::setPermissions(scenario, QFile::ReadOwner | QFile::ReadOther);
    StartHost({QStringLiteral("-simulate"), QStringLiteral("--scenario"), scenario});
    ASSERT_TRUE(WaitForOutput(QStringLiteral("STATUS 16384 3 603123456"))) << output.toStdString();
    // The call is stored (or found unstorable) before the logger is asked to end.
    ASSERT_TRUE(WaitForOutput(QStringLiteral("WARNING Hovor ID=1 "))) << output.toStdString();
    Terminate();
    QFile::setPermissions(dir.path(), readOnly | QFile::WriteOwner);
    const QString kept = JoinPath(home, QStringLiteral("tembrel/recovered/0000001.wav"));
    EXPECT_GT(QFileInfo(kept).size(), 44) << output.toStdString();
    // One Czech message names the call that was not stored and where its recording is.
    const QRegularExpression told(QStringLiteral("WARNING Hovor ID=1 s číslem 603123456 \\(začátek [^)]+\\) nelze uložit do "
                                                 "%1; [^\n]*Nahrávku hovoru ID=1 nelze uložit \\(do složky %2 nelze "
                                                 "zapisovat\\); je uložena v %3\\.\n")
                                      .arg(QRegularExpression::escape(DataFile()),
                                           QRegularExpression::escape(dir.filePath(QStringLiteral("data"))),
                                           QRegularExpression::escape(kept)));
    EXPECT_TRUE(output.contains(told)) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("WARNING") + QStringLiteral(" cannot")));
    EXPECT_FALSE(output.contains(QStringLiteral("nelze zapisovat: "))) << output.toStdString();
    EXPECT_TRUE(ReadRows(DataFile()).isEmpty());
}

TEST_F(HeadlessFaults, KillsAtRandomPointsOfAStreamOfCallsLoseNothing)
{
    InstallCallLog();
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(QStringLiteral("seed %1").arg(seed).toStdString());
    QRandomGenerator random(seed);
    int stored = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        StartHost();
        // A stream of short recorded calls; the host is killed after a random number of
        // status reports, anywhere from ringing to storing.
        QProcess sim;
        sim.setProcessEnvironment(env);
        sim.start(QStringLiteral(TEMBREL_LINESIM_EXE),
                  {QStringLiteral("ring 11; +0.05 answer; +0.4 hangup; +0.05 ring 22; +0.05 answer; +0.3 hangup; "
                                  "+0.05 ring 33; +0.05 answer; +0.2 hangup")});
        const int reports = 1 + int(random.bounded(12u));
        QElapsedTimer waited;
        waited.start();
        while (output.count(QStringLiteral("STATUS ")) < reports && host.state() == QProcess::Running
               && waited.elapsed() < 10000) {
            host.waitForReadyRead(50);
            output += QString::fromLocal8Bit(host.readAllStandardOutput());
        }
        ::kill(pid_t(host.processId()), SIGKILL);
        ASSERT_TRUE(host.waitForFinished(10000));
        sim.waitForFinished(10000);
        ExpectInvariants();
        const int rows = int(ReadRows(DataFile()).size());
        EXPECT_GE(rows, stored);
        stored = rows;
    }
    // Last, a kill while a call is being recorded: the next start keeps its recording in
    // recovered/ and rebuilds its row, marked incomplete.
    StartHost();
    const int before = int(ReadRows(DataFile()).size());
    ASSERT_EQ(LineSim({QStringLiteral("ring 603123456; +0.05 answer")}), 0) << simErr.toStdString();
    ASSERT_TRUE(WaitForOutput(QStringLiteral("STATUS 256 3 603123456"))) << output.toStdString();
    const QString temp = dir.filePath(QStringLiteral(".tembrel-tmp/~tmbrec.wav"));
    QElapsedTimer recorded;
    recorded.start();
    while (QFileInfo(temp).size() < 4000 && recorded.elapsed() < 10000)
        host.waitForReadyRead(50);
    ASSERT_GE(QFileInfo(temp).size(), 4000) << "no sound reached the temporary recording";
    ::kill(pid_t(host.processId()), SIGKILL);
    ASSERT_TRUE(host.waitForFinished(10000));
    const QByteArray cut = ReadFileToString(temp);

    // A clean run takes over whatever the kills left.
    StartHost();
    Terminate();
    ExpectInvariants();
    const auto rows = ReadRows(DataFile());
    ASSERT_EQ(int(rows.size()), before + 1);
    const auto &rebuilt = rows.last();
    const QString id = rebuilt.value(QStringLiteral("IDAUDIO"));
    EXPECT_EQ(rebuilt.value(QStringLiteral("PHONENUMBER")), QStringLiteral("603123456"));
    EXPECT_EQ(rebuilt.value(QStringLiteral("CALLTYPE")), QStringLiteral("3"));
    EXPECT_EQ(rebuilt.value(QStringLiteral("AUDIOTYPE")), QStringLiteral("2"));
    EXPECT_EQ(rebuilt.value(QStringLiteral("AUDIOSIZE")), QStringLiteral("-1"));
    const QString kept = dir.filePath(QStringLiteral("recovered/%1.wav").arg(id.toInt(), 7, 10, QLatin1Char('0')));
    const QByteArray keptBytes = ReadFileToString(kept);
    ASSERT_GE(keptBytes.size(), cut.size()) << kept.toStdString();
    EXPECT_EQ(keptBytes.mid(44, cut.size() - 44), cut.mid(44));
    // Its sizes are filled in: sox reads the whole of it.
    EXPECT_FALSE(Sox({QStringLiteral("--i"), QStringLiteral("-s"), kept}).startsWith(QStringLiteral("sox failed")));
    EXPECT_EQ(Sox({QStringLiteral("--i"), QStringLiteral("-s"), kept}).toLongLong(), (keptBytes.size() - 44) / 2);
    EXPECT_TRUE(output.contains(QStringLiteral("WARNING Nahrávka hovoru ID=%1 je neúplná").arg(id))) << output.toStdString();
    EXPECT_TRUE(output.contains(kept)) << output.toStdString();
    const QString log = QString::fromUtf8(ReadFileToString(dir.filePath(QStringLiteral("tembrel-headless.log"))));
    EXPECT_TRUE(log.contains(kept)) << log.toStdString();
    // No recording waits in the temporary folder any more.
    QDirIterator left(dir.filePath(QStringLiteral(".tembrel-tmp")), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    EXPECT_FALSE(left.hasNext()) << left.next().toStdString();
}

TEST_F(HeadlessFaults, ALockThatCannotBeTakenRefusesTheStartWithTheReason)
{
    InstallCallLog();
    // A link in place of the lock (to a file the link's maker wants written).
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(WriteStringToFile("untouched", elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, dir.filePath(QStringLiteral(".tembrel.lock"))));
    Launch({QStringLiteral("-simulate")});
    ASSERT_TRUE(host.waitForFinished(20000));
    EXPECT_EQ(host.exitCode(), 1);
    const QString out = QString::fromLocal8Bit(host.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(host.readAllStandardError());
    EXPECT_FALSE(out.contains(QStringLiteral("READY"))) << out.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Datovou složku %1 nelze zamknout").arg(dir.path()))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("symbolický odkaz"))) << err.toStdString();
    EXPECT_EQ(ReadFileToString(elsewhere), QByteArray("untouched"));
    QFile::remove(dir.filePath(QStringLiteral(".tembrel.lock")));

    // A lock file of another user (a run as the superuser left it): run as nobody in a
    // folder of nobody's own.
    if (::geteuid() != 0)
        return;
    ASSERT_TRUE(WriteStringToFile("1 tembrel-headless\n", dir.filePath(QStringLiteral(".tembrel.lock"))));
    QFile::setPermissions(dir.filePath(QStringLiteral(".tembrel.lock")), QFile::ReadOwner | QFile::WriteOwner);
    for (const QString &path : {dir.path(), DataFile(), dir.filePath(QStringLiteral("tmp"))})
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    host.setChildProcessModifier([] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(99);
    });
    Launch({QStringLiteral("-simulate")});
    ASSERT_TRUE(host.waitForFinished(20000));
    EXPECT_EQ(host.exitCode(), 1);
    const QString errOther = QString::fromLocal8Bit(host.readAllStandardError());
    EXPECT_TRUE(errOther.contains(QStringLiteral("patří jinému uživateli (UID 0)"))) << errOther.toStdString();
}

TEST_F(HeadlessFaults, AnErrorLineShowsASettingWholeThoughItHoldsANul)
{
    InstallCallLog();
    QFile settings(dir.filePath(QStringLiteral("tembrel-headless.ini")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(QByteArray("TAPIDevice=Linka\0za nulou\r\nAutoStartWatch=1\r\n", 45));
    settings.close();
    Launch({});
    ASSERT_TRUE(host.waitForFinished(20000));
    EXPECT_EQ(host.exitCode(), 1);
    const QString out = QString::fromLocal8Bit(host.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(host.readAllStandardError());
    EXPECT_TRUE(out.contains(QStringLiteral("ERROR TAPI zařízení \"Linka\\x00za nulou\" nebylo nalezeno\n"))) << out.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Linka\\x00za nulou\" nebylo nalezeno\n"))) << err.toStdString();
}

} // namespace
