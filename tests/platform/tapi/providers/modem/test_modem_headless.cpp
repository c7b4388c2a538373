// The windowless program watching a modem on a pseudo-terminal: a call picked up on
// another phone and a withheld caller who gives up end as rows of data.xml.
#include "headlessprocess.h"

#include "datapacket.h"
#include "memtable.h"
#include "scriptedmodem.h"
#include "support/pumpuntil.h"

#include <QCoreApplication>

namespace {

class ModemHeadless : public HeadlessProcess {
protected:
    // Reads the host's output through the event loop, so the modem keeps answering.
    bool Wait(const QString &text, int limitMs = 20000)
    {
        PumpUntil(
            [&] {
                output += QString::fromLocal8Bit(host.readAllStandardOutput());
                return output.contains(text) || host.state() == QProcess::NotRunning;
            },
            limitMs);
        return output.contains(text);
    }

    // The modem has been set up once it was asked for caller ID and answered.
    bool PumpUntilReady()
    {
        if (!PumpUntil([&] { return modem.commands.contains("AT+VCID=1"); }))
            return false;
        return Wait(QString()); // one more round for the answer to arrive
    }

    // The logger on the modem with these settings and a ring timeout of 4 s.
    void LaunchOnTheModem(const QString &settings)
    {
        WriteSettings(settings.arg(modem.path()));
        {
            QFile ini(dir.filePath(QStringLiteral("modem.ini")));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write(QStringLiteral("%1.RingTimeout=4\r\n").arg(modem.path()).toLocal8Bit());
        }
        InstallCallLog();
        env.insert(QStringLiteral("TEMBREL_MODEM_DEVICES"), modem.path());
        Launch({});
    }

    ScriptedModem modem;
};

TEST_F(ModemHeadless, CallsOnTheModemLineBecomeRows)
{
    ASSERT_TRUE(modem.valid());
    LaunchOnTheModem(QStringLiteral("TAPIDevice=Modem %1\r\nMissedCalls=1\r\nAutoStartWatch=1\r\n"
                                    "AudioInputDevice=Nepoužívat nahrávání\r\n"));
    ASSERT_TRUE(Wait(QStringLiteral("READY Modem ") + modem.path())) << output.toStdString();
    ASSERT_TRUE(PumpUntilReady()) << output.toStdString();

    // Picked up on an extension, as a modem with voice events reports it.
    modem.send("\r\nRING\r\n\r\nDATE = 0321\r\nTIME = 1405\r\nNMBR = 603123456\r\n\r\n\x10P");
    ASSERT_TRUE(Wait(QStringLiteral("STATUS 256 3 603123456"))) << output.toStdString();
    modem.send("\x10p");
    ASSERT_TRUE(Wait(QStringLiteral("CALL type=3"))) << output.toStdString();

    // A withheld number that rings twice and stops: missed, with no number.
    modem.send("RING\r\nNMBR = P\r\n");
    ASSERT_TRUE(Wait(QStringLiteral("STATUS 2 3 -")));
    modem.send("RING\r\n");
    ASSERT_TRUE(Wait(QStringLiteral("CALL type=5"))) << output.toStdString();
    Terminate();

    TMemTable table;
    LoadDataPacketFile(table, dir.filePath(QStringLiteral("data.xml")));
    ASSERT_EQ(table.physicalCount(), 2);
    auto value = [&table](int record, const char *name) {
        for (int i = 0; i < table.fieldCount(); ++i) {
            const TField &field = table.field(i);
            if (field.fieldName() == QLatin1String(name))
                return field.isNullAt(record) ? QString() : field.asStringAt(record);
        }
        return QStringLiteral("<no field>");
    };
    EXPECT_EQ(value(0, "CALLTYPE"), QStringLiteral("3"));
    EXPECT_EQ(value(0, "PHONENUMBER"), QStringLiteral("603123456"));
    EXPECT_EQ(value(1, "CALLTYPE"), QStringLiteral("5"));
    EXPECT_EQ(value(1, "PHONENUMBER"), QString());
    EXPECT_EQ(value(1, "AUDIOTYPE"), QStringLiteral("0"));
    // The log beside data.xml says why the second row has no number.
    QFile log(dir.filePath(QStringLiteral("tembrel-headless.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("skryl své číslo (soukromé)"));
}

TEST_F(ModemHeadless, WithTheReadmeSettingsTheLineIsWatchedAndWatchedAgainWhenTheModemReturns)
{
    ASSERT_TRUE(modem.valid());
    // The README's settings: a line and missed calls, nothing about watching or checking.
    LaunchOnTheModem(QStringLiteral("TAPIDevice=Modem %1\r\nMissedCalls=1\r\nAudioInputDevice=Nepoužívat nahrávání\r\n"));
    ASSERT_TRUE(Wait(QStringLiteral("READY Modem ") + modem.path())) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("NOWATCH")));
    ASSERT_TRUE(PumpUntilReady()) << output.toStdString();

    // Unplugged and plugged in again: watched again as soon as the modem answers.
    modem.vanish();
    ASSERT_TRUE(Wait(QStringLiteral("bylo odpojeno"))) << output.toStdString();
    modem.comeBack();
    ASSERT_TRUE(Wait(QStringLiteral("LOG 3 Autorestart TAPI zařízení proběhl úspěšně"))) << output.toStdString();
    // The modem was set up again before the line came back.
    const qsizetype back = output.size();
    modem.send("\r\nRING\r\n\r\nNMBR = 603123456\r\n\r\nRING\r\n");
    ASSERT_TRUE(Wait(QStringLiteral("CALL type=5"))) << output.toStdString();
    EXPECT_GE(output.indexOf(QStringLiteral("number=603123456"), back), 0) << output.toStdString();
    Terminate();
}

} // namespace
