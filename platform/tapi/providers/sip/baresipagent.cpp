#include "baresipagent.h"

#include "exception.h"
#include "myutils.h"
#include "safefile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QUdpSocket>
#include <algorithm>
#include <csignal>
#include <sys/prctl.h>

namespace {

constexpr int kLoginLimitMs = 10000; // for our own agent to log in to its link
constexpr int kRegisterTimeoutMs = 30000;
constexpr int kLongestDelayMs = 60000;

bool PortsFree(const QHostAddress &address, quint16 port)
{
    // The agent takes UDP and TCP on the port and TLS on the next one.
    QTcpServer tcp, tls;
    QUdpSocket udp;
    return tcp.listen(address, port) && tls.listen(address, quint16(port + 1)) && udp.bind(address, port);
}

quint16 FreeSipPort(const QHostAddress &address)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTcpServer probe;
        if (!probe.listen(address, 0))
            return 0;
        const quint16 port = probe.serverPort();
        probe.close();
        if (port < 65534 && PortsFree(address, port))
            return port;
    }
    return 0;
}

void WriteFile(const QString &path, const QByteArray &data)
{
    // Private (0600), and never through a link or a pipe put under the name.
    QString error;
    if (!ReplaceFile(data, path, TReplaceRule::DataFile, &error))
        throw Exception(error);
}

QString ModuleDirectory()
{
    for (const QString &dir : {QStringLiteral("/usr/lib/baresip/modules"), QStringLiteral("/usr/local/lib/baresip/modules")}) {
        if (QFile::exists(dir + QStringLiteral("/mqtt.so")))
            return dir;
    }
    return QString();
}

} // namespace

BaresipAgent::BaresipAgent(const QString &configDirectory)
    : m_directory(configDirectory), m_control(std::make_unique<BaresipControl>())
{
    for (QTimer *timer : {&m_connectTimer, &m_restartTimer, &m_registerTimer}) {
        timer->setTimerType(Qt::PreciseTimer);
        timer->setSingleShot(true);
    }
    QObject::connect(&m_connectTimer, &QTimer::timeout,
                     [this] { lose(QStringLiteral("agent SIP se nepřihlásil k řídicímu spojení")); });
    QObject::connect(&m_restartTimer, &QTimer::timeout, [this] { launch(); });
    QObject::connect(&m_registerTimer, &QTimer::timeout,
                     [this] { lose(QStringLiteral("registrační server neodpovídá")); });
    m_control->onConnected = [this] {
        m_connectTimer.stop();
        if (m_account.registrar.isEmpty())
            ready();
        else
            m_registerTimer.start(kRegisterTimeoutMs);
    };
    m_control->onDisconnected = [this](const QString &reason) {
        lose(QStringLiteral("řídicí spojení přerušeno: ") + reason);
    };
    m_control->onProtocolError = [](const QString &reason) {
        WriteLogLine(QStringLiteral("SIP: zpráva agenta SIP vynechána: ") + reason);
    };
    m_control->onEvent = [this](const BaresipEvent &event) {
        if (event.type == QLatin1String("REGISTER_OK")) {
            m_registerTimer.stop();
            if (m_state == State::Starting)
                ready();
        } else if (event.type == QLatin1String("REGISTER_FAIL")) {
            lose(QStringLiteral("registrace selhala: ") + event.param);
            return;
        }
        if (onEvent)
            onEvent(event);
    };
}

BaresipAgent::~BaresipAgent()
{
    onLost = nullptr;
    onReady = nullptr;
    onEvent = nullptr;
    stop();
}

QString BaresipAgent::Program()
{
    const QString chosen = qEnvironmentVariable("TEMBREL_BARESIP");
    return chosen.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("baresip")) : chosen;
}

qint64 BaresipAgent::processId() const { return m_process ? m_process->processId() : 0; }

void BaresipAgent::setAudio(const QString &player, const QString &source)
{
    m_player = player;
    m_source = source;
}

void BaresipAgent::start(const SipAccount &account)
{
    stop();
    m_account = account;
    m_delayMs = m_firstDelayMs;
    launch();
}

void BaresipAgent::stop()
{
    m_connectTimer.stop();
    m_restartTimer.stop();
    m_registerTimer.stop();
    m_control->disconnect();
    killProcess();
    m_state = State::Stopped;
}

void BaresipAgent::killProcess()
{
    if (!m_process)
        return;
    QProcess *process = m_process;
    m_process = nullptr;
    process->disconnect();
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(2000)) {
            process->kill();
            process->waitForFinished(2000);
        }
    }
    delete process;
}

void BaresipAgent::writeConfig()
{
    if (!QDir().mkpath(m_directory))
        throw Exception(QStringLiteral("Složku %1 nelze vytvořit.").arg(m_directory));
    QFile::setPermissions(m_directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QHostAddress bind = m_account.netInterface.isEmpty() || QHostAddress(m_account.netInterface).isNull()
        ? QHostAddress(QHostAddress::AnyIPv4)
        : QHostAddress(m_account.netInterface);
    QString linkError;
    if (!m_control->listenForAgent(&linkError))
        throw Exception(QStringLiteral("pro řídicí spojení není volný port: ") + linkError);
    MqttLink &link = m_control->link();
    m_controlPort = link.port();
    m_sipPort = m_account.localPort > 0 ? quint16(m_account.localPort) : FreeSipPort(bind);
    if (!m_sipPort)
        throw Exception(QStringLiteral("pro agenta SIP není volný port"));

    QByteArray config;
    auto line = [&config](const QString &key, const QString &value) {
        config += key.toUtf8() + ' ' + value.toUtf8() + '\n';
    };
    line(QStringLiteral("poll_method"), QStringLiteral("epoll"));
    line(QStringLiteral("sip_listen"), QStringLiteral("%1:%2").arg(bind.toString()).arg(m_sipPort));
    if (!m_account.netInterface.isEmpty())
        line(QStringLiteral("net_interface"), m_account.netInterface);
    // The agent listens for no commands: it logs in to our link with a secret of this start.
    line(QStringLiteral("mqtt_broker_host"), QStringLiteral("127.0.0.1"));
    line(QStringLiteral("mqtt_broker_port"), QString::number(m_controlPort));
    line(QStringLiteral("mqtt_broker_user"), link.user());
    line(QStringLiteral("mqtt_broker_password"), link.password());
    line(QStringLiteral("mqtt_broker_clientid"), link.user());
    line(QStringLiteral("mqtt_basetopic"), link.topicBase());
    line(QStringLiteral("audio_player"), m_player);
    line(QStringLiteral("audio_alert"), m_player);
    line(QStringLiteral("audio_source"), m_source);
    const QString modules = ModuleDirectory();
    if (!modules.isEmpty())
        line(QStringLiteral("module_path"), modules);
    const QString sourceModule = m_source.section(QLatin1Char(','), 0, 0);
    const QString playerModule = m_player.section(QLatin1Char(','), 0, 0);
    if (sourceModule == QLatin1String("ausine")) {
        // The test tone exists at 48 kHz stereo only.
        line(QStringLiteral("ausrc_srate"), QStringLiteral("48000"));
        line(QStringLiteral("ausrc_channels"), QStringLiteral("2"));
    }
    line(QStringLiteral("module"), QStringLiteral("g711.so"));
    QStringList audioModules{playerModule, sourceModule};
    audioModules.removeDuplicates();
    for (const QString &module : audioModules)
        line(QStringLiteral("module"), module + QStringLiteral(".so"));
    line(QStringLiteral("module_app"), QStringLiteral("account.so"));
    line(QStringLiteral("module_app"), QStringLiteral("menu.so"));
    line(QStringLiteral("module_app"), QStringLiteral("mqtt.so"));
    WriteFile(m_directory + QStringLiteral("/config"), config);

    QString account = QStringLiteral("<%1").arg(m_account.address);
    if (!m_account.displayName.isEmpty())
        account.prepend(QStringLiteral("\"%1\" ").arg(m_account.displayName));
    if (m_account.transport != QLatin1String("udp"))
        account += QStringLiteral(";transport=") + m_account.transport;
    account += QLatin1Char('>');
    if (!m_account.user.isEmpty())
        account += QStringLiteral(";auth_user=") + m_account.user;
    if (!m_account.password.isEmpty())
        account += QStringLiteral(";auth_pass=") + m_account.password;
    if (m_account.registrar.isEmpty()) {
        account += QStringLiteral(";regint=0");
    } else {
        account += QStringLiteral(";outbound=\"%1\";regint=600").arg(m_account.registrar);
    }
    WriteFile(m_directory + QStringLiteral("/accounts"), account.toUtf8() + '\n');
    WriteFile(m_directory + QStringLiteral("/contacts"), QByteArray());
}

void BaresipAgent::launch()
{
    m_state = State::Starting;
    if (!m_account.attach.isEmpty()) {
        const qsizetype colon = m_account.attach.lastIndexOf(QLatin1Char(':'));
        m_controlPort = quint16(m_account.attach.mid(colon + 1).toUInt());
        m_control->connectTo(m_account.attach.left(colon), m_controlPort);
        return;
    }
    const QString program = Program();
    if (program.isEmpty()) {
        lose(QStringLiteral("agent SIP baresip není nainstalován"));
        return;
    }
    try {
        writeConfig();
    } catch (const Exception &e) {
        lose(e.message());
        return;
    }
    m_process = new QProcess;
    m_process->setProgram(program);
    m_process->setArguments({QStringLiteral("-f"), m_directory});
    m_process->setStandardInputFile(QProcess::nullDevice());
    // Its console chatter (level meters every few milliseconds) is of no use to us.
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(m_directory + QStringLiteral("/stderr.log"));
    // An agent whose logger is gone (killed) would go on answering for the account.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    QObject::connect(m_process, &QProcess::finished, [this](int code, QProcess::ExitStatus status) {
        lose(status == QProcess::CrashExit ? QStringLiteral("agent SIP skončil chybou")
                                           : QStringLiteral("agent SIP skončil s kódem %1").arg(code));
    });
    QObject::connect(m_process, &QProcess::errorOccurred, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            lose(QStringLiteral("agenta SIP nelze spustit: ") + m_process->errorString());
    });
    m_process->start();
    m_connectTimer.start(kLoginLimitMs);
}

void BaresipAgent::ready()
{
    m_state = State::Ready;
    m_delayMs = m_firstDelayMs;
    if (onReady)
        onReady();
}

void BaresipAgent::lose(const QString &reason)
{
    if (m_state == State::Lost || m_state == State::Stopped)
        return;
    m_state = State::Lost;
    m_connectTimer.stop();
    m_registerTimer.stop();
    m_control->disconnect();
    // Deleting the process from inside its own signal is not allowed.
    if (m_process) {
        QProcess *process = m_process;
        m_process = nullptr;
        process->disconnect();
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(2000);
        }
        process->deleteLater();
    }
    WriteLogLine(QStringLiteral("SIP: agent SIP ztracen (%1), nové spuštění za %2 s").arg(reason).arg(m_delayMs / 1000.0));
    m_restartTimer.start(m_delayMs);
    m_delayMs = std::min(m_delayMs * 2, kLongestDelayMs);
    if (onLost)
        onLost(reason);
}
