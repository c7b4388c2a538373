#pragma once
#include "deACM.h"
#include "simulatedwavein.h"
#include "support/manualclock.h"
#include "support/pumpuntil.h"
#include "waveinregistry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>

// The virtual input alone, filling buffers as fast as they are taken, on a clock
// that moves by the audio it produced.
class VirtualInputScope {
public:
    explicit VirtualInputScope(ManualClock &clock)
    {
        TWaveInRegistry::Instance().EnableSoundSystem(false);
        EnableSimulatedInput(true);
        SimulatedInput().Signal().UseGeneratedSignal();
        SimulatedInput().SetDrivenClock([&clock](uint32_t ms) { clock.advance(ms); });
    }
    ~VirtualInputScope()
    {
        SimulatedInput().SetDrivenClock(nullptr);
        SimulatedInput().Signal().UseGeneratedSignal();
        EnableSimulatedInput(false);
        TWaveInRegistry::Instance().EnableSoundSystem(true);
    }
};

// How the capture tests wait on the event loop: one pass at a time, since the virtual input
// on a driven clock posts its next buffer while the last one is handled; the minute only
// guards against a hang.
constexpr int kCaptureLimitMs = 60000;
constexpr int kCapturePassMs = 0;

inline void DrainEvents()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

inline TdeWaveFormat PcmWave(uint32_t rate, uint16_t bits, uint16_t channels)
{
    TdeWaveFormat f;
    f.SetPCM(rate, bits, channels);
    return f;
}

// What sox reads from a file: channels, rate, bits, encoding, duration in seconds.
struct SoxView {
    bool Ok = false;
    QString Error;
    int Channels = 0;
    int Rate = 0;
    int Bits = 0;
    QString Encoding;
    double Seconds = 0;
};

inline SoxView SoxRead(const QString &fileName)
{
    SoxView view;
    auto ask = [&](const char *option) {
        QProcess sox;
        sox.start(QStringLiteral("sox"), {QStringLiteral("--i"), QString::fromLatin1(option), fileName});
        if (!sox.waitForFinished(30000) || sox.exitCode() != 0) {
            view.Error = QString::fromLocal8Bit(sox.readAllStandardError());
            return QString();
        }
        return QString::fromLocal8Bit(sox.readAllStandardOutput()).trimmed();
    };
    QString channels = ask("-c");
    if (channels.isEmpty())
        return view;
    view.Channels = channels.toInt();
    view.Rate = ask("-r").toInt();
    view.Bits = ask("-b").toInt();
    view.Encoding = ask("-e");
    view.Seconds = ask("-D").toDouble();
    // Decoding the whole file proves that sox can read every block of it.
    QProcess decode;
    decode.start(QStringLiteral("sox"), {fileName, QStringLiteral("-n"), QStringLiteral("stat")});
    view.Ok = decode.waitForFinished(60000) && decode.exitCode() == 0;
    if (!view.Ok)
        view.Error = QString::fromLocal8Bit(decode.readAllStandardError());
    return view;
}
