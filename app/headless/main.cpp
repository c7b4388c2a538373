// tembrel-headless: the program without windows. It logs every call on the watched line
// into data.xml and records each conversation into data/, printing a line for every status
// report and every stored call. Ends cleanly on SIGINT and SIGTERM: the watch stops first,
// so a running recording is stored with its call.
#include "datafolder.h"
#include "exception.h"
#include "formatsettings.h"
#include "headlessexport.h"
#include "myutils.h"
#include "safefile.h"
#include "session.h"
#include "udmaudio.h"
#include "udmcd.h"
#include "waveinregistry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    // Only an async-signal-safe write here; the event loop does the rest.
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[0], &byte, 1);
}

// One line each: what a caller or a file put into a text (a line break, a terminal command,
// a NUL) is written visibly, so that it can neither forge a line nor reach the terminal.
void print(const QString &text)
{
    std::fputs(EscapeControlCharacters(text).toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A message of several lines as one status line: each line ends as a sentence.
QString oneLine(const QString &text)
{
    QStringList parts;
    for (QString line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (!parts.isEmpty() && !parts.last().endsWith(QLatin1Char('.')) && !parts.last().endsWith(QLatin1Char(':')))
            parts.last() += QLatin1Char('.');
        parts.append(line);
    }
    return parts.join(QLatin1Char(' '));
}

// A failure that ends the program: a status line, and the message where a shell shows it
// (there a message of several lines keeps them).
void fail(const QString &text)
{
    print(QStringLiteral("ERROR ") + oneLine(text));
    const QString shown = EscapeControlCharacters(text, QStringLiteral("\n"));
    std::fputs((QStringLiteral("tembrel-headless: ") + shown + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

// "--<name> <value>" or "--<name>=<value>".
QString optionValue(const QStringList &args, const QString &name)
{
    const QString option = QStringLiteral("--") + name;
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i).startsWith(option + QLatin1Char('=')))
            return args.at(i).mid(option.size() + 1);
        if (args.at(i) == option && i + 1 < args.size())
            return args.at(i + 1);
    }
    return QString();
}

// The empty call log a new data folder starts from: the installation's, or, for a copy
// run from its build folder, the one in the sources it was built from.
QString deliveredCallLog()
{
    const QString installed = InstalledTemplateFile(ApplicationDirectory());
    if (!installed.isEmpty())
        return installed;
#ifdef TEMBREL_SOURCE_DATA_XML
    if (QFileInfo(QStringLiteral(TEMBREL_SOURCE_DATA_XML)).isFile())
        return QStringLiteral(TEMBREL_SOURCE_DATA_XML);
#endif
    return QString();
}

QString callLine(const TLoggedCall &call)
{
    return QStringLiteral("CALL type=%1 audio=%2 start=%3 %4 end=%5 %6 length=%7 number=%8 file=%9")
        .arg(call.CallType)
        .arg(call.AudioType)
        .arg(FormatShortDate(call.WhenStart), FormatLongTime(call.WhenStart), FormatShortDate(call.WhenEnd),
             FormatLongTime(call.WhenEnd))
        .arg(call.Length)
        .arg(call.PhoneNumber, call.RecordingFile);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tembrel Personal"));
    const QStringList args = QCoreApplication::arguments();
    InitApplicationFiles(QCoreApplication::applicationFilePath(), args);
    // --datadir: work in another data directory (the settings file is then read from there);
    // without it the executable's folder, or the user's data folder when installed.
    const QString dataDir = optionValue(args, QStringLiteral("datadir"));
    QString folderError;
    QString folderNotice;
    bool folderReady = true;
    if (!dataDir.isEmpty()) {
        UseDataFolder(QFileInfo(dataDir).absoluteFilePath());
        folderReady = PrepareDataFolder(DataDirectory(), deliveredCallLog(), folderError);
    } else {
        TDataFolder chosen;
        folderReady = SelectDataFolder(folderError, &chosen);
        folderNotice = ReadOnlyFolderNotice(chosen);
    }
    const QString settingsFile = ConfigFileName();
    // As the program does: the log lies in the data directory and is always written.
    SetLoggingEnabled(true);
    if (!folderReady) {
        fail(folderError);
        return 1;
    }
    WriteLogLine(DataFolderLogLine());
    print(QStringLiteral("DATA ") + DataDirectory());
    if (!folderNotice.isEmpty()) {
        WriteLogLine(oneLine(folderNotice));
        print(QStringLiteral("WARNING ") + oneLine(folderNotice));
    }

    // --export FILE: write the log into a file and end, without touching the line.
    const QString exportFile = optionValue(args, QStringLiteral("export"));
    if (!exportFile.isEmpty()) {
        QString error, warning;
        if (!ExportCallLog(exportFile, optionValue(args, QStringLiteral("template")),
                           optionValue(args, QStringLiteral("filter")), error, &warning)) {
            fail(error);
            return 1;
        }
        print(QStringLiteral("EXPORTED ") + exportFile);
        if (!warning.isEmpty()) {
            // Written, but not whole: a script must not take it for the full list.
            print(QStringLiteral("WARNING ") + warning);
            std::fputs((QStringLiteral("tembrel-headless: ") + warning + QLatin1Char('\n')).toLocal8Bit().constData(),
                       stderr);
            return 3;
        }
        return 0;
    }

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) {
        fail(QStringLiteral("Chyba - nelze nastavit obsluhu signálů"));
        return 1;
    }
    QSocketNotifier signalNotifier(g_signalPipe[1], QSocketNotifier::Read);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    const bool simulate = HasSwitch(args, QStringLiteral("simulate"));
    if (simulate) {
        QString error;
        if (!ApplySimulatedInputSwitches(args, &error))
            print(QStringLiteral("ERROR virtuální vstup: %1").arg(error));
    }

    int exitCode = 0;
    std::unique_ptr<TSession> held;
    try {
        held = std::make_unique<TSession>();
    } catch (const EDataFolderInUse &e) {
        // Another logger works in this data folder: two would lose each other's calls.
        fail(e.message());
        exitCode = 1;
    }
    if (held) {
        TSession &session = *held;
        session.SetSettingsFileName(settingsFile);
        session.StartProviders(LineProviderOptions{simulate, DataDirectory()});
        if (ScriptedLines *simulation = session.Scripted()) {
            if (!simulation->controlSocketName().isEmpty())
                print(QStringLiteral("LINESIM %1").arg(simulation->controlSocketName()));
            else
                print(QStringLiteral("ERROR řídicí soket simulované linky: %1").arg(simulation->controlSocketError()));
        }
        QObject::connect(&session, &TSession::statusChanged,
                         [](int state, int callType, const QString &number, const QString &text) {
                             print(QStringLiteral("STATUS %1 %2 %3 %4")
                                       .arg(state)
                                       .arg(callType)
                                       .arg(number.isEmpty() ? QStringLiteral("-") : number, text));
                         });
        QObject::connect(&session, &TSession::logWritten,
                         [](int level, const QString &text) { print(QStringLiteral("LOG %1 %2").arg(level).arg(text)); });
        QObject::connect(&session, &TSession::callLogged, [](const TLoggedCall &call) { print(callLine(call)); });
        QObject::connect(&session, &TSession::silenceFound, [] {
            print(QStringLiteral("SILENCE Chyba - zdetekováno dlouhé ticho v aktuální nahrávce."));
        });
        QObject::connect(&session, &TSession::watchStarted,
                         [](const QString &line) { print(QStringLiteral("READY %1").arg(line)); });
        QObject::connect(&session, &TSession::warning,
                         [](const QString &text) { print(QStringLiteral("WARNING ") + text); });
        QObject::connect(&session, &TSession::recordingsRemoved,
                         [](const QString &summary) { print(QStringLiteral("REMOVED ") + summary); });
        QObject::connect(&session, &TSession::phonebookFailed,
                         [](const QString &message) { print(QStringLiteral("WARNING ") + message); });
        QObject::connect(&session, &TSession::watchFailed,
                         [](const QString &message) { print(QStringLiteral("ERROR ") + message); });
        QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&] {
            char byte = 0;
            [[maybe_unused]] const ssize_t got = ::read(g_signalPipe[1], &byte, 1);
            print(QStringLiteral("STOP"));
            session.StopWatch();
            app.quit();
        });

        QString formatWarning;
        TSettings settings = session.ReadSettings(&formatWarning);
        if (!formatWarning.isEmpty())
            print(QStringLiteral("WARNING ") + formatWarning);
        if (simulate)
            settings = TSession::WithSimulatedDefaults(settings);
        QString error;
        if (!session.ApplyStartSettings(settings, &error)) {
            fail(error);
            exitCode = 1;
        } else if (!session.OpenCallLog(error)) {
            fail(error);
            exitCode = 1;
        } else {
            const QString input = session.RecordingInput();
            if (input.isEmpty())
                print(QStringLiteral("RECORDING off"));
            else
                print(QStringLiteral("RECORDING %1: %2").arg(input, session.Audio().Recorder().FormatDescription()));

            // Once the loop runs, as the program does after its start: a missing input is
            // reported, and the line is opened when it is to be watched.
            QTimer::singleShot(0, &app, [&session] {
                if (!session.Audio().InputDeviceAvailable()) {
                    WriteLogLine(QStringLiteral("Error - No input record device was found"));
                    print(QStringLiteral("WARNING Chyba - nebylo nalezeno žádné záznamové zařízení pro nahrávaní."));
                }
                if (!session.Settings().AutoStartWatch) {
                    print(QStringLiteral("NOWATCH linka se nesleduje (v nastavení je AutoStartWatch=0)"));
                    return;
                }
                session.StartWatch();
            });

            // --scenario: a scenario file played on the simulated line once the loop runs.
            const QString scenario = optionValue(args, QStringLiteral("scenario"));
            if (session.Scripted() && !scenario.isEmpty()) {
                try {
                    const QByteArray text = ReadFileToString(scenario);
                    if (text.isNull())
                        throw Exception(QStringLiteral("soubor %1 nelze přečíst").arg(scenario));
                    session.Scripted()->playScenario(QString::fromUtf8(text), [](const QString &event, const QString &problem) {
                        print(problem.isEmpty() ? QStringLiteral("EVENT ") + event
                                                : QStringLiteral("ERROR scénář ") + problem);
                    });
                } catch (const Exception &e) {
                    print(QStringLiteral("ERROR scénář %1").arg(e.message()));
                }
            }
            exitCode = app.exec();
        }
        held.reset();
    }
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    return exitCode;
}
