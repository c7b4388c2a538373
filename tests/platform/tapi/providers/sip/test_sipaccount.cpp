#include "exception.h"
#include "myutils.h"
#include "sipaccount.h"
#include "support/tempdatadir.h"

#include <QFile>
#include <sys/stat.h>
#include <gtest/gtest.h>

namespace {

LineProperties Edited(const SipAccount &account, const QMap<QString, QString> &values)
{
    LineProperties form = account.properties();
    for (LineProperty &p : form) {
        if (values.contains(p.key))
            p.value = values.value(p.key);
    }
    return form;
}

} // namespace

TEST(SipUri, UserPartIsTheNumber)
{
    EXPECT_EQ(SipUriUser("sip:777123456@pbx.example.org"), "777123456");
    EXPECT_EQ(SipUriUser("\"Anna Nová\" <sip:anna@example.org;transport=tcp>"), "anna");
    EXPECT_EQ(SipUriUser("sips:+420777@example.org:5061"), "+420777");
    EXPECT_EQ(SipUriUser("sip:b@127.0.0.1"), "b");
    EXPECT_EQ(SipUriUser("sip:example.org"), "");
    EXPECT_EQ(SipUriUser(""), "");
}

TEST(SipCaller, NumberHoldsWhatANumberHoldsAndTheRestGoesToTheName)
{
    struct Case {
        const char *uri, *display, *number, *name;
    } cases[] = {
        {"sip:+420 777-123.456@pbx", "Anna", "+420777123456", "Anna"},
        {"sip:%23%2A31%23603123456@pbx", "", "#*31#603123456", ""},
        {"sip:anna@example.org", "Anna Nová", "", "Anna Nová (anna)"},
        {"sip:anna@example.org", "", "", "anna"},
        // No user part: the display name is a name, never a number.
        {"sip:pbx.example.org", "603123456\x01\x1b[2J", "", "603123456 [2J"},
        // A user part made to be run as a formula by a spreadsheet.
        {"sip:=cmd|'/C%20calc'!A0@evil.example", "", "", "=cmd|'/C calc'!A0"},
        {"sip:12%0A34@pbx", "Eve\r\nCALL type=1", "1234", "Eve CALL type=1"},
    };
    for (const Case &c : cases) {
        const SipCaller caller = SipCallerOf(QString::fromUtf8(c.uri), QString::fromUtf8(c.display));
        EXPECT_EQ(caller.number, QString::fromUtf8(c.number)) << c.uri;
        EXPECT_EQ(caller.name, QString::fromUtf8(c.name)) << c.uri;
    }
}

using SipAccountTest = DataDirTest;

TEST_F(SipAccountTest, SavedAccountComesBackAndThePasswordIsTheOwnersAlone)
{
    SipAccount account;
    account.apply(Edited(account, {{"address", "sip:anna@example.org"},
                                   {"name", "Anna Nováková"},
                                   {"registrar", "example.org"},
                                   {"password", "tajné heslo"},
                                   {"transport", "TCP"},
                                   {"localport", "5080"}}));
    const QString dir = data.path() + "/sip";
    account.save(dir, 2);
    const SipAccount loaded = SipAccount::Load(dir, 2);
    EXPECT_EQ(loaded.address, "sip:anna@example.org");
    EXPECT_EQ(loaded.displayName, "Anna Nováková");
    EXPECT_EQ(loaded.registrar, "sip:example.org");
    EXPECT_EQ(loaded.password, "tajné heslo");
    EXPECT_EQ(loaded.transport, "tcp");
    EXPECT_EQ(loaded.localPort, 5080);
    EXPECT_EQ(loaded.addressDomain(), "example.org");

    QFile conf(dir + "/line2.conf");
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    EXPECT_FALSE(conf.readAll().contains("tajn"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(dir + "/line2.password").constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(SipAccount::Exists(dir, 1));
    EXPECT_TRUE(SipAccount::Exists(dir, 2));
}

TEST_F(SipAccountTest, RefusedValueLeavesTheAccountAsItWas)
{
    SipAccount account;
    account.apply(Edited(account, {{"address", "sip:anna@example.org"}, {"password", "abc"}}));
    const QList<QMap<QString, QString>> refused{
        {{"address", "anna@example.org"}},
        {{"address", "sip:anna@example.org>;auth_pass=x"}},
        {{"password", "a;regint=1"}},
        {{"name", "Anna\" <sip:evil@example.org>"}},
        {{"name", "Anna\\"}},
        {{"password", "line\nbreak"}},
        {{"transport", "carrier pigeon"}},
        {{"localport", "70000"}},
        {{"attach", "localhost"}},
    };
    for (const auto &values : refused) {
        EXPECT_THROW(account.apply(Edited(account, values)), Exception) << values.first().toStdString();
        EXPECT_EQ(account.address, "sip:anna@example.org");
        EXPECT_EQ(account.password, "abc");
        EXPECT_EQ(account.transport, "udp");
    }
}

TEST_F(SipAccountTest, HandEditedFileLosesOnlyTheBadValue)
{
    const QString dir = data.path() + "/sip";
    SipAccount account;
    account.apply(Edited(account, {{"address", "sip:anna@example.org"}}));
    account.save(dir, 1);
    QFile conf(dir + "/line1.conf");
    ASSERT_TRUE(conf.open(QIODevice::Append));
    conf.write("transport=smoke\nlocalport=6000\n");
    conf.close();
    const SipAccount loaded = SipAccount::Load(dir, 1);
    EXPECT_EQ(loaded.address, "sip:anna@example.org");
    EXPECT_EQ(loaded.transport, "udp");
    EXPECT_EQ(loaded.localPort, 6000);
    // The lost value is told in the log, with the file it came from.
    const QString log = QString::fromUtf8(ReadFileToString(LogFileName()));
    EXPECT_TRUE(log.contains("line1.conf: hodnota") && log.contains("odmítnuta, platí výchozí")) << log.toStdString();
    EXPECT_EQ(log.count("odmítnuta"), 1) << log.toStdString();
}
