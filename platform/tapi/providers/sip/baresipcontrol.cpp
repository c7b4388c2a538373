#include "baresipcontrol.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QTcpSocket>

bool ParseBaresipEvent(const QJsonObject &message, BaresipEvent &event)
{
    if (!message.value(QLatin1String("event")).toBool() || !message.value(QLatin1String("type")).isString())
        return false;
    event.type = message.value(QLatin1String("type")).toString();
    event.callId = message.value(QLatin1String("id")).toString();
    event.direction = message.value(QLatin1String("direction")).toString();
    event.peerUri = message.value(QLatin1String("peeruri")).toString();
    event.peerName = message.value(QLatin1String("peerdisplayname")).toString();
    event.accountAor = message.value(QLatin1String("accountaor")).toString();
    event.param = message.value(QLatin1String("param")).toString();
    event.raw = message;
    return true;
}

BaresipControl::BaresipControl() : m_socket(new QTcpSocket)
{
    QObject::connect(m_socket, &QTcpSocket::connected, [this] {
        if (onConnected)
            onConnected();
    });
    QObject::connect(m_socket, &QTcpSocket::readyRead, [this] { receive(m_socket->readAll()); });
    QObject::connect(m_socket, &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError) {
        lost(m_socket->errorString());
    });
    m_link.onConnected = [this] {
        if (onConnected)
            onConnected();
    };
    m_link.onMessage = [this](const QString &topic, const QByteArray &payload) { linkMessage(topic, payload); };
    m_link.onDisconnected = [this](const QString &reason) { lost(reason); };
    m_link.onRefused = [this](const QString &reason) {
        if (onProtocolError)
            onProtocolError(QStringLiteral("spojení k řídicímu kanálu odmítnuto: ") + reason);
    };
}

BaresipControl::~BaresipControl()
{
    onDisconnected = nullptr;
    m_socket->disconnect();
    m_socket->abort();
    failPending(QStringLiteral("řídicí spojení uzavřeno"));
    delete m_socket;
}

void BaresipControl::connectTo(const QString &host, quint16 port)
{
    m_link.close();
    m_viaLink = false;
    m_socket->abort();
    m_reader.reset();
    m_active = true;
    m_socket->connectToHost(host, port);
}

bool BaresipControl::listenForAgent(QString *error)
{
    m_socket->abort();
    m_reader.reset();
    m_viaLink = true;
    m_active = m_link.listen(error);
    return m_active;
}

void BaresipControl::disconnect()
{
    m_active = false;
    m_socket->abort();
    m_link.close();
    m_reader.reset();
    failPending(QStringLiteral("řídicí spojení uzavřeno"));
}

bool BaresipControl::isConnected() const
{
    return m_viaLink ? m_link.isConnected() : m_socket->state() == QAbstractSocket::ConnectedState;
}

void BaresipControl::send(const QString &command, const QString &params, Reply reply)
{
    if (!isConnected()) {
        if (reply)
            reply(false, QStringLiteral("řídicí spojení chybí"));
        return;
    }
    const QString token = QString::number(m_nextToken++);
    QJsonObject message{{QStringLiteral("command"), command}, {QStringLiteral("token"), token}};
    if (!params.isEmpty())
        message.insert(QStringLiteral("params"), params);
    m_pending[token] = reply ? std::move(reply) : Reply([](bool, const QString &) {});
    const QByteArray json = QJsonDocument(message).toJson(QJsonDocument::Compact);
    if (m_viaLink)
        m_link.publish(QStringLiteral("/%1/command/%2").arg(m_link.topicBase(), token), json);
    else
        m_socket->write(EncodeNetstring(json));
}

void BaresipControl::linkMessage(const QString &topic, const QByteArray &payload)
{
    const QString base = QLatin1Char('/') + m_link.topicBase() + QLatin1Char('/');
    if (topic == base + QLatin1String("event"))
        handle(payload, Kind::Event);
    else if (topic.startsWith(base + QLatin1String("command_resp/")))
        handle(payload, Kind::Response);
    // Anything else the agent publishes is of no interest.
}

void BaresipControl::receive(const QByteArray &bytes)
{
    if (!m_reader.feed(bytes)) {
        // Whatever came before the fault is still delivered.
        QByteArray payload;
        while (m_reader.next(payload))
            handle(payload);
        lost(QStringLiteral("poškozený řídicí proud: ") + m_reader.error());
        return;
    }
    QByteArray payload;
    while (m_reader.next(payload))
        handle(payload);
}

void BaresipControl::handle(const QByteArray &payload, Kind kind)
{
    // The agent passes on what the network sent (a display name) byte for byte; invalid
    // UTF-8 becomes replacement characters instead of costing the whole message.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QString::fromUtf8(payload).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        if (onProtocolError)
            onProtocolError(error.error != QJsonParseError::NoError
                                ? QStringLiteral("zpráva není JSON: ") + error.errorString()
                                : QStringLiteral("zpráva není objekt JSON"));
        return;
    }
    QJsonObject message = document.object();
    if (kind == Kind::Event)
        message.insert(QStringLiteral("event"), true);
    if (kind != Kind::Event && message.value(QLatin1String("response")).toBool()) {
        auto it = m_pending.find(message.value(QLatin1String("token")).toString());
        if (it == m_pending.end())
            return; // an answer to somebody else's command on a shared user agent
        Reply reply = std::move(it->second);
        m_pending.erase(it);
        reply(message.value(QLatin1String("ok")).toBool(), message.value(QLatin1String("data")).toString());
        return;
    }
    BaresipEvent event;
    if (ParseBaresipEvent(message, event)) {
        if (onEvent)
            onEvent(event);
        return;
    }
    if (onProtocolError)
        onProtocolError(QStringLiteral("zpráva není odpověď ani událost"));
}

void BaresipControl::failPending(const QString &reason)
{
    std::map<QString, Reply> pending;
    pending.swap(m_pending);
    for (auto &entry : pending)
        entry.second(false, reason);
}

void BaresipControl::lost(const QString &reason)
{
    const bool wasActive = m_active;
    m_active = false;
    m_socket->abort();
    m_reader.reset();
    failPending(reason);
    // The link keeps listening: an agent that comes back logs in again.
    if (wasActive && onDisconnected)
        onDisconnected(reason);
}
