#include <gtest/gtest.h>

#include "formatsettings.h"
#include "support/manualclock.h"
#include "memtable.h"
#include "tablefilter.h"

namespace {
class FilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.addFieldDef(QStringLiteral("CALLTYPE"), TFieldType::Integer);
        t.addFieldDef(QStringLiteral("CALLLINK"), TFieldType::Integer);
        t.addFieldDef(QStringLiteral("WHENSTART"), TFieldType::DateTime);
        t.addFieldDef(QStringLiteral("PHONENUMBER"), TFieldType::String, 40);
        t.createDataSet();
        // Calls of 31 May 23:59:59, 1 June 00:00, 1 June 14:00, 2 June 23:59:59.999, 3 June 00:00 on lines 1..3.
        add(2, 1, EncodeDate(2006, 5, 31) + EncodeTime(23, 59, 59), QStringLiteral("777"));
        add(3, 2, EncodeDate(2006, 6, 1), QStringLiteral("603 123"));
        add(2, 2, EncodeDate(2006, 6, 1) + EncodeTime(14, 0, 0), QString());
        add(5, 3, EncodeDate(2006, 6, 2) + EncodeTime(23, 59, 59, 999), QStringLiteral("O'Brien"));
        add(3, 1, EncodeDate(2006, 6, 3), QStringLiteral("777"));
        t.insert(); // a row with nothing in it
        t.post();
    }
    void add(int type, int link, double when, const QString &number)
    {
        t.insert();
        t.fieldByName(QStringLiteral("CALLTYPE")).setAsInteger(type);
        t.fieldByName(QStringLiteral("CALLLINK")).setAsInteger(link);
        t.fieldByName(QStringLiteral("WHENSTART")).setAsDateTime(when);
        if (!number.isEmpty())
            t.fieldByName(QStringLiteral("PHONENUMBER")).setAsString(number);
        t.post();
    }
    int count(const QString &expression) { return t.countMatching(expression); }
    QString errorOf(const QString &expression)
    {
        try {
            t.setFilter(expression);
        } catch (const ETableError &e) {
            return e.message();
        }
        return QString();
    }
    TMemTable t;
};
} // namespace

TEST_F(FilterTest, TheProgramsExpressionForms)
{
    EXPECT_EQ(count(QStringLiteral("(CALLTYPE=5)")), 1);
    EXPECT_EQ(count(QStringLiteral("CALLLINK>=2")), 3);
    EXPECT_EQ(count(QStringLiteral("CALLLINK<=1")), 2);
    EXPECT_EQ(count(QStringLiteral("(CALLTYPE=2 OR CALLTYPE=3)")), 4);
    EXPECT_EQ(count(QStringLiteral("((CALLTYPE=2 OR CALLTYPE=3)) AND (CALLLINK>=1) AND (CALLLINK<=2) AND "
                                   "(WHENSTART>='1.6.2006') AND (WHENSTART<'3.6.2006')")),
              2);
    // Line from 3 to 0 lets nothing through.
    EXPECT_EQ(count(QStringLiteral("(CALLLINK>=3) AND (CALLLINK<=0)")), 0);
    // One day: from its midnight up to, not including, the next midnight.
    EXPECT_EQ(count(QStringLiteral("(WHENSTART>='1.6.2006') AND (WHENSTART<'2.6.2006')")), 2);
    EXPECT_EQ(count(QStringLiteral("(WHENSTART>='2.6.2006') AND (WHENSTART<'3.6.2006')")), 1);
    // The chart's form: date and time, time left out at midnight, no outer brackets.
    EXPECT_EQ(count(QStringLiteral("CALLTYPE=2 AND WHENSTART>='1.6.2006 13:00:00' AND WHENSTART<'1.6.2006 15:00:00'")), 1);
    EXPECT_EQ(count(QStringLiteral("CALLTYPE=3 AND WHENSTART>='1.6.2006' AND WHENSTART<'1.6.2006 0:00:01'")), 1);
}

TEST_F(FilterTest, PrecedenceKeywordsListsAndTexts)
{
    // AND binds tighter than OR.
    EXPECT_EQ(count(QStringLiteral("CALLTYPE=5 OR CALLTYPE=2 AND CALLLINK=2")), 2);
    EXPECT_EQ(count(QStringLiteral("(CALLTYPE=5 OR CALLTYPE=2) AND CALLLINK=2")), 1);
    EXPECT_EQ(count(QStringLiteral("calltype = 2 and calllink = 1")), 1);
    EXPECT_EQ(count(QStringLiteral("CALLTYPE IN (2,5)")), 3);
    EXPECT_EQ(count(QStringLiteral("CALLTYPE<>2")), 3); // the empty row passes no comparison
    EXPECT_EQ(count(QStringLiteral("PHONENUMBER='777'")), 2);
    EXPECT_EQ(count(QStringLiteral("PHONENUMBER='O''Brien'")), 1);
    EXPECT_EQ(count(QStringLiteral("PHONENUMBER>='6'")), 4); // 'O' sorts after '6'
}

TEST_F(FilterTest, MalformedExpressionsNameExpressionAndPlace)
{
    t.setFilter(QStringLiteral("CALLTYPE=2"));
    t.setFiltered(true);
    const QString e1 = errorOf(QStringLiteral("CALLTYPE=2 AND (CALLLINK>=1"));
    EXPECT_TRUE(e1.contains(QStringLiteral("\"CALLTYPE=2 AND (CALLLINK>=1\""))) << e1.toStdString();
    EXPECT_TRUE(e1.contains(QStringLiteral("pozici 28"))) << e1.toStdString();
    const QString e2 = errorOf(QStringLiteral("NOFIELD=1"));
    EXPECT_TRUE(e2.contains(QStringLiteral("NOFIELD"))) << e2.toStdString();
    EXPECT_TRUE(e2.contains(QStringLiteral("pozici 1"))) << e2.toStdString();
    EXPECT_TRUE(errorOf(QStringLiteral("WHENSTART>='31.2.2006'")).contains(QStringLiteral("pozici 12")));
    EXPECT_FALSE(errorOf(QStringLiteral("PHONENUMBER='abc")).isEmpty());
    EXPECT_FALSE(errorOf(QStringLiteral("CALLTYPE=2 OR")).isEmpty());
    EXPECT_FALSE(errorOf(QStringLiteral("CALLTYPE=2)")).isEmpty());
    EXPECT_FALSE(errorOf(QStringLiteral("CALLTYPE LIKE 2")).isEmpty());
    EXPECT_FALSE(errorOf(QStringLiteral("CALLTYPE=x")).isEmpty());
    EXPECT_FALSE(errorOf(QString(1000, QLatin1Char('(')) + QStringLiteral("CALLTYPE=2")).isEmpty());
    // Nothing changed by the failures.
    EXPECT_EQ(t.filter(), QStringLiteral("CALLTYPE=2"));
    EXPECT_EQ(t.recordCount(), 2);
}

TEST(AndFilter, JoinsConditions)
{
    QString e;
    AndFilter(QStringLiteral("A"), e);
    EXPECT_EQ(e, QStringLiteral("(A)"));
    AndFilter(QStringLiteral("B"), e);
    EXPECT_EQ(e, QStringLiteral("(A) AND (B)"));
    AndFilter(QString(), e);
    EXPECT_EQ(e, QStringLiteral("(A) AND (B)"));
}

namespace {
// Calls of 12, 13 (three) and 14 December 2026, filtered with the dates as the user sees them.
class FilterInLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.addFieldDef(QStringLiteral("CALLTYPE"), TFieldType::Integer);
        t.addFieldDef(QStringLiteral("WHENSTART"), TFieldType::DateTime);
        t.createDataSet();
        for (const double when : {EncodeDate(2026, 12, 12) + EncodeTime(23, 59, 59), kDay + EncodeTime(0, 0, 0),
                                  kDay + EncodeTime(12, 5, 47), kDay + EncodeTime(23, 59, 59),
                                  EncodeDate(2026, 12, 14) + EncodeTime(8, 0, 0)}) {
            t.insert();
            t.fieldByName(QStringLiteral("CALLTYPE")).setAsInteger(2);
            t.fieldByName(QStringLiteral("WHENSTART")).setAsDateTime(when);
            t.post();
        }
    }
    int count(const QString &expression) { return t.countMatching(expression); }
    static QString twoDigitYear(double value)
    {
        QString pattern = SystemFormats().shortDateFormat;
        pattern.replace(QStringLiteral("yyyy"), QStringLiteral("yy"));
        return DoubleToDateTime(value).date().toString(pattern);
    }
    const double kDay = EncodeDate(2026, 12, 13);
    ManualClock clock{1000, EncodeDate(2026, 12, 13) + 0.5};
    TMemTable t;
};
} // namespace

TEST_F(FilterInLocale, TheDayAsShownSelectsItsCallsWithEitherYearWidth)
{
    const QString from = FormatShortDate(kDay), to = FormatShortDate(kDay + 1);
    EXPECT_EQ(count(QStringLiteral("(WHENSTART>='%1') AND (WHENSTART<'%2')").arg(from, to)), 3) << from.toStdString();
    EXPECT_EQ(count(QStringLiteral("(WHENSTART>='%1') AND (WHENSTART<'%2')").arg(twoDigitYear(kDay), twoDigitYear(kDay + 1))),
              3);
    EXPECT_EQ(count(QStringLiteral("WHENSTART<'%1'").arg(twoDigitYear(kDay + 1))), 4);
    EXPECT_EQ(count(QStringLiteral("WHENSTART>'%1'").arg(twoDigitYear(EncodeDate(2027, 1, 1)))), 0);
    // The chart's form: dates with times, the time left out at midnight.
    EXPECT_EQ(count(QStringLiteral("CALLTYPE=2 AND WHENSTART>='%1' AND WHENSTART<'%2'")
                        .arg(FormatDateTimeText(kDay + EncodeTime(12, 0, 0)), FormatDateTimeText(kDay + EncodeTime(13, 0, 0)))),
              1);
    // The list's own text of a start.
    EXPECT_EQ(count(QStringLiteral("WHENSTART='13.12.2026 12:05:47'")), 1);
    EXPECT_EQ(count(QStringLiteral("WHENSTART='13.12.26 12:05:47'")), 1);
}

TEST_F(FilterInLocale, ADateThatCannotBeReadIsNamedInCzech)
{
    QString error;
    try {
        t.setFilter(QStringLiteral("WHENSTART<'14.13.26'"));
    } catch (const ETableError &e) {
        error = e.message();
    }
    EXPECT_TRUE(error.contains(QStringLiteral("'14.13.26' není platné datum a čas"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("Chybný výraz filtru"))) << error.toStdString();
    // The example forms are the system's own.
    EXPECT_TRUE(error.contains(FormatShortDate(kDay))) << error.toStdString();
}
