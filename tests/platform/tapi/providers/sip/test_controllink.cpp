// The private control link of our own user agent, spoken to as the agent's MQTT module
// speaks and as another local user would try it.
#include "baresipcontrol.h"
#include "linetestutil.h"
#include "mqttlink.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

QByteArray ConnectPacket(const QByteArray &user, const QByteArray &password, const QByteArray &protocol = "MQIsdp",
                         int level = 3)
{
    QByteArray body = EncodeMqttString(protocol);
    body.append(char(level)).append(char(0xC2)).append('\0').append(char(60));
    body += EncodeMqttString("agent") + EncodeMqttString(user) + EncodeMqttString(password);
    return EncodeMqttPacket(1, 0, body);
}

QByteArray SubscribePacket(const QByteArray &filter)
{
    return EncodeMqttPacket(8, 2, QByteArray("\0\1", 2) + EncodeMqttString(filter) + QByteArray(1, '\0'));
}

QByteArray PublishPacket(const QByteArray &topic, const QByteArray &payload, int qos = 0)
{
    QByteArray body = EncodeMqttString(topic);
    if (qos)
        body += QByteArray("\0\7", 2);
    return EncodeMqttPacket(3, qos << 1, body + payload);
}

// A client of the link played by the test: the agent, or somebody else.
struct Client {
    explicit Client(quint16 port)
    {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        PumpUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; });
    }
    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    // The next packet from the link; type 0 when the connection ended first.
    MqttPacketReader::Packet next()
    {
        MqttPacketReader::Packet packet;
        PumpUntil([&] {
            if (socket.bytesAvailable())
                reader.feed(socket.readAll());
            return reader.next(packet) || socket.state() == QAbstractSocket::UnconnectedState;
        });
        return packet;
    }
    bool closed()
    {
        return PumpUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; });
    }
    QTcpSocket socket;
    MqttPacketReader reader;
};

} // namespace

TEST(MqttPacketReader, PacketsSplitAnywhereArriveWholeAndBadLengthsBreakTheStream)
{
    const QByteArray big(300, 'x'); // a remaining length of two bytes
    const QByteArray stream = EncodeMqttPacket(12, 0, {}) + EncodeMqttPacket(3, 0, big) + EncodeMqttPacket(14, 0, {});
    for (int cut = 0; cut <= stream.size(); ++cut) {
        MqttPacketReader reader;
        ASSERT_TRUE(reader.feed(stream.left(cut)));
        ASSERT_TRUE(reader.feed(stream.mid(cut)));
        QList<int> types;
        MqttPacketReader::Packet packet;
        while (reader.next(packet)) {
            types << packet.type;
            if (packet.type == 3) {
                EXPECT_EQ(packet.body, big);
            }
        }
        EXPECT_EQ(types, (QList<int>{12, 3, 14})) << "cut at " << cut;
    }
    MqttPacketReader limited(100);
    EXPECT_FALSE(limited.feed(EncodeMqttPacket(3, 0, QByteArray(101, 'x')).left(4)));
    MqttPacketReader endless;
    EXPECT_FALSE(endless.feed(QByteArray("\x30\xff\xff\xff\xff\x01", 6)));
    EXPECT_TRUE(endless.broken());
}

class ControlLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(control.listenForAgent());
        control.onConnected = [this] { ++connects; };
        control.onEvent = [this](const BaresipEvent &e) { events.append(e); };
        control.onDisconnected = [this](const QString &reason) { disconnects.append(reason); };
        control.onProtocolError = [this](const QString &reason) { refusals.append(reason); };
    }
    // Logs in as the agent does and subscribes to its commands.
    std::unique_ptr<Client> agent()
    {
        auto client = std::make_unique<Client>(control.link().port());
        client->send(ConnectPacket(control.link().user().toUtf8(), control.link().password().toUtf8()));
        const auto ack = client->next();
        EXPECT_EQ(ack.type, 2);
        EXPECT_EQ(ack.body, QByteArray("\0\0", 2));
        client->send(SubscribePacket("/tembrel/command/+"));
        EXPECT_EQ(client->next().type, 9);
        EXPECT_TRUE(PumpUntil([&] { return connects > 0; }));
        return client;
    }

    BaresipControl control;
    int connects = 0;
    QList<BaresipEvent> events;
    QStringList disconnects, refusals;
};

TEST_F(ControlLinkTest, OnlyTheAgentWithTheSecretOfThisStartGetsIn)
{
    // Somebody else: a wrong password, the right password under another name, a command
    // in the control port's own framing, a publish without a login, a silent connection.
    Client guess(control.link().port());
    guess.send(ConnectPacket(control.link().user().toUtf8(), "0123456789abcdef"));
    const auto refused = guess.next();
    EXPECT_EQ(refused.type, 2);
    EXPECT_EQ(refused.body, QByteArray("\0\4", 2));
    EXPECT_TRUE(guess.closed());

    Client otherName(control.link().port());
    otherName.send(ConnectPacket("baresip", control.link().password().toUtf8(), "MQTT", 4));
    EXPECT_EQ(otherName.next().body, QByteArray("\0\4", 2));

    Client netstrings(control.link().port());
    netstrings.send(EncodeNetstring(R"({"command":"dial","params":"sip:900@example.org","token":"1"})"));
    EXPECT_TRUE(netstrings.closed());

    Client publisher(control.link().port());
    publisher.send(PublishPacket("/tembrel/command/1", R"({"command":"dial","params":"sip:900@example.org"})"));
    EXPECT_TRUE(publisher.closed());
    EXPECT_EQ(refusals.size(), 4) << refusals.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(connects, 0);
    EXPECT_FALSE(control.isConnected());

    // The agent itself, with either protocol level its module may use.
    auto real = agent();
    EXPECT_TRUE(control.isConnected());
    EXPECT_TRUE(disconnects.isEmpty());
}

TEST_F(ControlLinkTest, CommandsEventsAndRepliesTravelAsTheModuleSendsThem)
{
    auto real = agent();
    QStringList replies;
    control.send(QStringLiteral("dial"), QStringLiteral("sip:far@127.0.0.1"),
                 [&](bool ok, const QString &data) { replies << QStringLiteral("%1 %2").arg(ok).arg(data); });
    const auto command = real->next();
    ASSERT_EQ(command.type, 3);
    qsizetype pos = 2 + ((quint8(command.body[0]) << 8) | quint8(command.body[1]));
    const QString topic = QString::fromUtf8(command.body.mid(2, pos - 2));
    const QJsonObject json = QJsonDocument::fromJson(command.body.mid(pos)).object();
    EXPECT_TRUE(topic.startsWith(QLatin1String("/tembrel/command/")));
    EXPECT_EQ(json.value("command").toString(), "dial");
    EXPECT_EQ(json.value("params").toString(), "sip:far@127.0.0.1");

    // The keep-alive, an event at QoS 1 (acknowledged), then the reply.
    real->send(EncodeMqttPacket(12, 0, {}));
    EXPECT_EQ(real->next().type, 13);
    real->send(PublishPacket("/tembrel/event", R"({"type":"CALL_RINGING","class":"call","id":"c1"})", 1));
    EXPECT_EQ(real->next().type, 4);
    const QByteArray reply = QJsonDocument(QJsonObject{{"response", true}, {"ok", true}, {"data", "calling"},
                                                       {"token", json.value("token")}})
                                 .toJson(QJsonDocument::Compact);
    real->send(PublishPacket("/tembrel/command_resp/" + json.value("token").toString().toUtf8(), reply));
    ASSERT_TRUE(PumpUntil([&] { return !replies.isEmpty(); }));
    EXPECT_EQ(replies, QStringList{"1 calling"});
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().type, "CALL_RINGING");
    EXPECT_EQ(events.first().callId, "c1");

    // The agent going away is a loss, reported once.
    real->socket.abort();
    ASSERT_TRUE(PumpUntil([&] { return !disconnects.isEmpty(); }));
    PumpEvents();
    EXPECT_EQ(disconnects.size(), 1);
    EXPECT_FALSE(control.isConnected());
}

TEST_F(ControlLinkTest, DisplayNameThatIsNotUtf8IsReadLeniently)
{
    auto real = agent();
    // A caller's name in Latin-2 bytes, passed on by the agent as it came.
    real->send(PublishPacket("/tembrel/event", "{\"type\":\"CALL_INCOMING\",\"id\":\"c7\",\"direction\":\"incoming\","
                                               "\"peeruri\":\"sip:603123456@pbx\",\"peerdisplayname\":\"Nov\xe1k\"}"));
    ASSERT_TRUE(PumpUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(events.first().callId, "c7");
    EXPECT_EQ(events.first().peerName, QStringLiteral("Nov\uFFFDk"));
    EXPECT_TRUE(refusals.isEmpty());
}
