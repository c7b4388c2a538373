// What the line's properties window says about a line whose agent cannot be reached.
#include "linetestutil.h"
#include "sipline.h"
#include "support/tempdatadir.h"

#include <QTcpServer>
#include <gtest/gtest.h>

using SipLineStateTest = DataDirTest;

TEST_F(SipLineStateTest, LostControlConnectionIsToldInCzech)
{
    // A port nobody listens on: the attached agent's control connection is refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();

    SipAccount account;
    account.address = "sip:me@127.0.0.1";
    account.attach = QStringLiteral("127.0.0.1:%1").arg(closedPort);
    account.save(data.path() + "/sip", 1);
    SipProvider provider(data.path());
    SipLine &line = provider.line(1);

    auto state = [&] {
        for (const LineProperty &p : line.properties()) {
            if (p.label == "Stav")
                return p.value;
        }
        return QString();
    };
    ASSERT_TRUE(PumpUntil([&] { return state().startsWith("Nepřipojeno: "); }, 10000)) << state().toStdString();
    // Our own words are Czech; only the system's reason after the colon may be in its language.
    EXPECT_TRUE(state().startsWith("Nepřipojeno: řídicí spojení přerušeno: ")) << state().toStdString();
}
