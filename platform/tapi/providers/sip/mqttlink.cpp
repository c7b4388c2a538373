#include "mqttlink.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

namespace {

enum PacketType {
    kConnect = 1,
    kConnack = 2,
    kPublish = 3,
    kPuback = 4,
    kSubscribe = 8,
    kSuback = 9,
    kUnsubscribe = 10,
    kUnsuback = 11,
    kPingreq = 12,
    kPingresp = 13,
    kDisconnect = 14,
};

// CONNACK return codes.
constexpr char kAccepted = 0;
constexpr char kBadProtocol = 1;
constexpr char kBadCredentials = 4;

// A client that connects and says nothing is dropped after this long.
constexpr int kLoginLimitMs = 5000;
// Connections waiting for their login at once; more are closed at once.
constexpr size_t kMaxPeers = 8;

// Reads a two-byte-length string at pos; false when the body is too short.
bool ReadString(const QByteArray &body, qsizetype &pos, QByteArray &out)
{
    if (pos + 2 > body.size())
        return false;
    const qsizetype length = (quint8(body[pos]) << 8) | quint8(body[pos + 1]);
    if (pos + 2 + length > body.size())
        return false;
    out = body.mid(pos + 2, length);
    pos += 2 + length;
    return true;
}

bool ReadId(const QByteArray &body, qsizetype &pos, QByteArray &id)
{
    if (pos + 2 > body.size())
        return false;
    id = body.mid(pos, 2);
    pos += 2;
    return true;
}

// Compares secrets in a time that does not depend on where they differ.
bool SameSecret(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QString RandomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char &c : raw)
        c = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

} // namespace

QByteArray EncodeMqttString(const QByteArray &text)
{
    QByteArray out;
    out.append(char((text.size() >> 8) & 0xff)).append(char(text.size() & 0xff)).append(text);
    return out;
}

QByteArray EncodeMqttPacket(int type, int flags, const QByteArray &body)
{
    QByteArray out;
    out.append(char((type << 4) | (flags & 0x0f)));
    qsizetype length = body.size();
    do {
        char digit = char(length % 128);
        length /= 128;
        if (length > 0)
            digit = char(digit | 0x80);
        out.append(digit);
    } while (length > 0);
    return out + body;
}

// ---- Packet reader --------------------------------------------------------------------------------

void MqttPacketReader::reset()
{
    m_buffer.clear();
    m_ready.clear();
    m_error.clear();
}

bool MqttPacketReader::feed(const QByteArray &bytes)
{
    if (broken())
        return false;
    m_buffer.append(bytes);
    for (;;) {
        if (m_buffer.size() < 2)
            return true;
        qsizetype length = 0;
        qsizetype pos = 1;
        int shift = 0;
        for (;;) {
            if (pos >= m_buffer.size())
                return true; // the length is not whole yet
            const quint8 digit = quint8(m_buffer[pos++]);
            length |= qsizetype(digit & 0x7f) << shift;
            if (!(digit & 0x80))
                break;
            shift += 7;
            if (shift > 21) {
                m_error = QStringLiteral("délka zbytku delší než čtyři bajty");
                return false;
            }
        }
        if (length > m_limit) {
            m_error = QStringLiteral("paket o %1 bajtech přes limit").arg(length);
            return false;
        }
        if (m_buffer.size() < pos + length)
            return true;
        Packet packet;
        packet.type = quint8(m_buffer[0]) >> 4;
        packet.flags = quint8(m_buffer[0]) & 0x0f;
        packet.body = m_buffer.mid(pos, length);
        m_buffer.remove(0, pos + length);
        m_ready.push_back(std::move(packet));
    }
}

bool MqttPacketReader::next(Packet &packet)
{
    if (m_ready.empty())
        return false;
    packet = std::move(m_ready.front());
    m_ready.erase(m_ready.begin());
    return true;
}

// ---- The link -------------------------------------------------------------------------------------

MqttLink::MqttLink() : m_server(new QTcpServer)
{
    QObject::connect(m_server, &QTcpServer::newConnection, [this] { accept(); });
}

MqttLink::~MqttLink()
{
    onDisconnected = nullptr;
    onRefused = nullptr;
    close();
    delete m_server;
}

bool MqttLink::listen(QString *error)
{
    close();
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        if (error)
            *error = m_server->errorString();
        return false;
    }
    // Fresh for every agent we start: a password that leaked from an earlier run is worth nothing.
    m_user = QStringLiteral("tembrel-") + RandomHex(4);
    m_password = RandomHex(24);
    return true;
}

void MqttLink::close()
{
    m_server->close();
    std::list<Peer> peers;
    peers.swap(m_peers);
    m_session = nullptr;
    m_subscribed = false;
    for (Peer &peer : peers) {
        peer.socket->disconnect();
        peer.socket->abort();
        peer.socket->deleteLater();
    }
}

bool MqttLink::isListening() const { return m_server->isListening(); }

quint16 MqttLink::port() const { return m_server->serverPort(); }

MqttLink::Peer *MqttLink::find(QTcpSocket *socket)
{
    for (Peer &peer : m_peers) {
        if (peer.socket == socket)
            return &peer;
    }
    return nullptr;
}

void MqttLink::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        if (m_peers.size() >= kMaxPeers) {
            socket->abort();
            socket->deleteLater();
            if (onRefused)
                onRefused(QStringLiteral("příliš mnoho spojení čeká na přihlášení"));
            continue;
        }
        m_peers.push_back(Peer{socket, MqttPacketReader(), false});
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { receive(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            drop(socket, QStringLiteral("agent SIP spojení uzavřel"));
        });
        QTimer::singleShot(kLoginLimitMs, socket, [this, socket] {
            Peer *peer = find(socket);
            if (peer && !peer->loggedIn)
                drop(socket, QStringLiteral("bez přihlášení"));
        });
    }
}

void MqttLink::receive(QTcpSocket *socket)
{
    Peer *peer = find(socket);
    if (!peer)
        return;
    if (!peer->reader.feed(socket->readAll())) {
        drop(socket, QStringLiteral("poškozený proud MQTT: ") + peer->reader.error());
        return;
    }
    MqttPacketReader::Packet packet;
    while (peer->reader.next(packet)) {
        QString reason;
        if (!handle(*peer, packet, reason)) {
            drop(socket, reason);
            return;
        }
        // A handler may have ended the session.
        peer = find(socket);
        if (!peer)
            return;
    }
}

bool MqttLink::login(Peer &peer, const QByteArray &body, QString &reason)
{
    qsizetype pos = 0;
    QByteArray protocol, clientId, willTopic, willMessage, user, password;
    if (!ReadString(body, pos, protocol) || pos + 4 > body.size()) {
        reason = QStringLiteral("chybný CONNECT");
        return false;
    }
    const int level = quint8(body[pos]);
    const int flags = quint8(body[pos + 1]);
    pos += 4; // level, flags, keep-alive
    const bool knownProtocol = (protocol == "MQTT" && level == 4) || (protocol == "MQIsdp" && level == 3);
    if (!knownProtocol) {
        peer.socket->write(EncodeMqttPacket(kConnack, 0, QByteArray("\0", 1) + kBadProtocol));
        peer.socket->flush();
        reason = QStringLiteral("neznámý protokol");
        return false;
    }
    bool whole = ReadString(body, pos, clientId);
    if (whole && (flags & 0x04))
        whole = ReadString(body, pos, willTopic) && ReadString(body, pos, willMessage);
    if (whole && (flags & 0x80))
        whole = ReadString(body, pos, user);
    if (whole && (flags & 0x40))
        whole = ReadString(body, pos, password);
    if (!whole || !(flags & 0x80) || !(flags & 0x40) || !SameSecret(user, m_user.toUtf8())
        || !SameSecret(password, m_password.toUtf8())) {
        peer.socket->write(EncodeMqttPacket(kConnack, 0, QByteArray("\0", 1) + kBadCredentials));
        peer.socket->flush();
        reason = QStringLiteral("chybné přihlašovací údaje");
        return false;
    }
    // The agent again (it was restarted): the older session is over.
    if (m_session && m_session != peer.socket)
        drop(m_session, QStringLiteral("nahrazeno novým přihlášením agenta SIP"));
    peer.loggedIn = true;
    m_session = peer.socket;
    m_subscribed = false;
    peer.socket->write(EncodeMqttPacket(kConnack, 0, QByteArray("\0", 1) + kAccepted));
    return true;
}

bool MqttLink::handle(Peer &peer, const MqttPacketReader::Packet &packet, QString &reason)
{
    if (!peer.loggedIn) {
        if (packet.type != kConnect) {
            reason = QStringLiteral("bez přihlášení");
            return false;
        }
        return login(peer, packet.body, reason);
    }
    qsizetype pos = 0;
    QByteArray id;
    switch (packet.type) {
    case kPublish: {
        QByteArray topic;
        const int qos = (packet.flags >> 1) & 0x03;
        if (!ReadString(packet.body, pos, topic) || qos > 1 || (qos == 1 && !ReadId(packet.body, pos, id))) {
            reason = QStringLiteral("chybný nebo nepodporovaný PUBLISH");
            return false;
        }
        if (qos == 1)
            peer.socket->write(EncodeMqttPacket(kPuback, 0, id));
        if (onMessage)
            onMessage(QString::fromUtf8(topic), packet.body.mid(pos));
        return true;
    }
    case kSubscribe: {
        if (!ReadId(packet.body, pos, id)) {
            reason = QStringLiteral("chybný SUBSCRIBE");
            return false;
        }
        QByteArray granted;
        while (pos < packet.body.size()) {
            QByteArray filter;
            if (!ReadString(packet.body, pos, filter) || pos >= packet.body.size()) {
                reason = QStringLiteral("chybný SUBSCRIBE");
                return false;
            }
            ++pos; // requested QoS; 0 is granted
            granted.append('\0');
        }
        peer.socket->write(EncodeMqttPacket(kSuback, 0, id + granted));
        const bool first = !m_subscribed;
        m_subscribed = true;
        if (first && onConnected)
            onConnected();
        return true;
    }
    case kUnsubscribe:
        if (!ReadId(packet.body, pos, id)) {
            reason = QStringLiteral("chybný UNSUBSCRIBE");
            return false;
        }
        peer.socket->write(EncodeMqttPacket(kUnsuback, 0, id));
        return true;
    case kPingreq:
        peer.socket->write(EncodeMqttPacket(kPingresp, 0, QByteArray()));
        return true;
    case kPuback:
        return true;
    case kDisconnect:
        reason = QStringLiteral("agent SIP se odhlásil");
        return false;
    default:
        reason = QStringLiteral("neočekávaný typ paketu %1").arg(packet.type);
        return false;
    }
}

bool MqttLink::publish(const QString &topic, const QByteArray &payload)
{
    if (!isConnected())
        return false;
    m_session->write(EncodeMqttPacket(kPublish, 0, EncodeMqttString(topic.toUtf8()) + payload));
    return true;
}

void MqttLink::drop(QTcpSocket *socket, const QString &reason)
{
    auto it = std::find_if(m_peers.begin(), m_peers.end(), [socket](const Peer &p) { return p.socket == socket; });
    if (it == m_peers.end())
        return;
    const bool wasSession = socket == m_session;
    m_peers.erase(it);
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
    if (wasSession) {
        m_session = nullptr;
        const bool wasConnected = m_subscribed;
        m_subscribed = false;
        if (onDisconnected)
            onDisconnected(wasConnected ? reason : QStringLiteral("agent SIP odešel před přihlášením k odběru: ") + reason);
    } else if (onRefused) {
        onRefused(reason);
    }
}
