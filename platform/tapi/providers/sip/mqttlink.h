#pragma once
// The private control channel of a user agent we start ourselves. The agent's MQTT module
// connects out to us, with a user and password we wrote into its private configuration
// (owner only), so the agent listens on no control port at all: nobody else on the machine
// can reach it. We play the broker for that one client, with as much of MQTT 3.1/3.1.1 as
// the module uses: CONNECT with user and password, SUBSCRIBE, PUBLISH at QoS 0 (1 is
// acknowledged), PINGREQ, UNSUBSCRIBE, DISCONNECT. A connection that does not log in with
// the credentials at once is refused and closed.
#include <QByteArray>
#include <QString>
#include <functional>
#include <list>
#include <vector>

class QTcpServer;
class QTcpSocket;

// Reads MQTT control packets from a byte stream: the fixed header's type and flags, and
// the body. Anything malformed or longer than the limit breaks the stream.
class MqttPacketReader {
public:
    struct Packet {
        int type = 0;  // the upper four bits of the first byte
        int flags = 0; // the lower four
        QByteArray body;
    };
    static constexpr qsizetype kDefaultLimit = 1024 * 1024;
    explicit MqttPacketReader(qsizetype limit = kDefaultLimit) : m_limit(limit) {}
    bool feed(const QByteArray &bytes);
    bool next(Packet &packet);
    bool broken() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }
    void reset();

private:
    qsizetype m_limit;
    QByteArray m_buffer;
    std::vector<Packet> m_ready;
    QString m_error;
};

QByteArray EncodeMqttPacket(int type, int flags, const QByteArray &body);
QByteArray EncodeMqttString(const QByteArray &text);

class MqttLink {
public:
    MqttLink();
    ~MqttLink();
    MqttLink(const MqttLink &) = delete;
    MqttLink &operator=(const MqttLink &) = delete;

    // Listens on 127.0.0.1 at a free port with fresh credentials (the earlier session
    // ends); false with the reason when no port is to be had.
    bool listen(QString *error = nullptr);
    void close();
    bool isListening() const;
    quint16 port() const;
    QString user() const { return m_user; }
    QString password() const { return m_password; }
    // The agent publishes its events under "/<base>/event" and takes commands from
    // "/<base>/command/<anything>".
    QString topicBase() const { return QStringLiteral("tembrel"); }

    // The agent is logged in and has subscribed to its commands.
    bool isConnected() const { return m_session && m_subscribed; }
    // Sends a message at QoS 0; false when no agent is connected.
    bool publish(const QString &topic, const QByteArray &payload);

    std::function<void()> onConnected;
    std::function<void(const QString &topic, const QByteArray &payload)> onMessage;
    std::function<void(const QString &reason)> onDisconnected;
    // A connection was refused (wrong credentials, no login, broken stream).
    std::function<void(const QString &reason)> onRefused;

private:
    struct Peer {
        QTcpSocket *socket;
        MqttPacketReader reader;
        bool loggedIn = false;
    };
    void accept();
    void receive(QTcpSocket *socket);
    // Handles one packet; false when the connection is to be closed (reason set).
    bool handle(Peer &peer, const MqttPacketReader::Packet &packet, QString &reason);
    bool login(Peer &peer, const QByteArray &body, QString &reason);
    void drop(QTcpSocket *socket, const QString &reason);
    Peer *find(QTcpSocket *socket);

    QTcpServer *m_server;
    std::list<Peer> m_peers;
    QTcpSocket *m_session = nullptr; // the logged-in agent
    bool m_subscribed = false;
    QString m_user;
    QString m_password;
};
