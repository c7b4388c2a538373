// Dates as the user meets them: shown with the whole year in the locale's own order and
// read back in every form the program shows, with a two- or four-digit year. The suites
// named ...InLocale also run under cs_CZ, sk_SK, en_US, de_DE and C (tests/CMakeLists.txt).
#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>

#include "formatsettings.h"
#include "support/manualclock.h"

namespace {
const double kDay = EncodeDate(2026, 12, 13);
const double kNoon = kDay + 0.5;

// The short date of the locale as it was before the year was widened, e.g. "13.12.26".
QString twoDigitYearDate(double value)
{
    QString pattern = SystemFormats().shortDateFormat;
    pattern.replace(QStringLiteral("yyyy"), QStringLiteral("yy"));
    return DoubleToDateTime(value).date().toString(pattern);
}

double parsed(const QString &text)
{
    double value = -1;
    EXPECT_TRUE(ParseDateTimeText(text, value)) << text.toStdString();
    return value;
}
} // namespace

TEST(DateTextInLocale, ShownDatesCarryTheWholeYearInTheLocalesOrder)
{
    const QString locale = QLocale::system().name();
    const QString shown = FormatShortDate(kDay);
    EXPECT_TRUE(shown.contains(QStringLiteral("2026"))) << shown.toStdString();
    // What a user of each locale reads.
    const QString expected = locale == QLatin1String("en_US")   ? QStringLiteral("12/13/2026")
                             : locale == QLatin1String("sk_SK") ? QStringLiteral("13. 12. 2026")
                                                                : QStringLiteral("13.12.2026");
    EXPECT_EQ(shown, expected) << locale.toStdString();
    EXPECT_TRUE(FormatDateTimeText(kDay + EncodeTime(12, 5, 47)).startsWith(expected));
}

TEST(DateTextInLocale, EveryShownFormReadsBackWithEitherYearWidth)
{
    ManualClock clock(1000, kNoon);
    const double moments[] = {kDay,
                              kDay + EncodeTime(0, 0, 1),
                              kDay + EncodeTime(12, 5, 47),
                              kDay + EncodeTime(23, 59, 59),
                              EncodeDate(1998, 2, 28) + EncodeTime(7, 30, 0),
                              EncodeDate(2000, 1, 1) + EncodeTime(13, 0, 0)};
    for (const double v : moments) {
        const QString text = FormatDateTimeText(v);
        EXPECT_DOUBLE_EQ(parsed(text), v) << text.toStdString();
        // The same date with its year cut to two digits, as a user types it.
        const QString shortYear = twoDigitYearDate(v) + text.mid(FormatShortDate(v).size());
        EXPECT_DOUBLE_EQ(parsed(shortYear), v) << shortYear.toStdString();
        // The date alone, and the time written as the long time format writes it.
        double date = -1;
        ASSERT_TRUE(ParseDateText(FormatShortDate(v), date)) << FormatShortDate(v).toStdString();
        EXPECT_DOUBLE_EQ(date, std::floor(v));
        EXPECT_DOUBLE_EQ(parsed(FormatShortDate(v) + QLatin1Char(' ') + FormatLongTime(v)), v);
    }
    // The lists show "13.12.2026 12:05:47" whatever the locale; that text is read as well.
    EXPECT_DOUBLE_EQ(parsed(QStringLiteral("13.12.2026 12:05:47")), kDay + EncodeTime(12, 5, 47));
    EXPECT_DOUBLE_EQ(parsed(QStringLiteral("13.12.26 12:05:47")), kDay + EncodeTime(12, 5, 47));
    EXPECT_DOUBLE_EQ(parsed(QStringLiteral("13.12.2026 12:05")), kDay + EncodeTime(12, 5, 0));
    EXPECT_DOUBLE_EQ(parsed(QStringLiteral("2026-12-13 12:05:47")), kDay + EncodeTime(12, 5, 47));
    double time = -1;
    ASSERT_TRUE(ParseTimeText(FormatLongTime(kDay + EncodeTime(17, 4, 3)), time));
    EXPECT_DOUBLE_EQ(time, EncodeTime(17, 4, 3));
    ASSERT_TRUE(ParseTimeText(QStringLiteral("17:04"), time));
    EXPECT_DOUBLE_EQ(time, EncodeTime(17, 4, 0));
}

TEST(DateTextInLocale, WhatIsNoDateIsRefused)
{
    double value = 0;
    for (const char *text : {"", "12a", "31.2.2026", "13.13.2026", "13.12.202", "13.12.20266", "13.12.2026 25:00",
                             "13.12.2026 12:61", "13.12.2026 12", "13.12.2026 12:05:47 XM", "13..12.2026", "x13.12.2026",
                             "13.12.2026x", "13:12:2026"})
        EXPECT_FALSE(ParseDateTimeText(QString::fromUtf8(text), value)) << text;
    EXPECT_FALSE(ParseDateText(QStringLiteral("13.12.2026 12:05:47"), value)) << "a date has no time of day";
    EXPECT_FALSE(ParseTimeText(QStringLiteral("13.12.2026"), value));
}

TEST(DateText, ATwoDigitYearMeansTheNearestYear)
{
    ManualClock clock(1000, kNoon);
    EXPECT_EQ(ExpandTwoDigitYear(26), 2026);
    EXPECT_EQ(ExpandTwoDigitYear(98), 1998);
    EXPECT_EQ(ExpandTwoDigitYear(0), 2000);
    EXPECT_EQ(ExpandTwoDigitYear(75), 2075); // 49 years ahead is nearer than 51 back
    EXPECT_EQ(ExpandTwoDigitYear(76), 1976); // 50 either way: the past
    clock.setNow(EncodeDate(2080, 6, 1));
    EXPECT_EQ(ExpandTwoDigitYear(26), 2126);
    EXPECT_EQ(ExpandTwoDigitYear(98), 2098);
}

TEST(DateText, LocaleFormatsAreWidenedToFourDigitYears)
{
    EXPECT_EQ(WidenYear(QStringLiteral("dd.MM.yy")), QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(WidenYear(QStringLiteral("M/d/yy")), QStringLiteral("M/d/yyyy"));
    EXPECT_EQ(WidenYear(QStringLiteral("d. M. yyyy")), QStringLiteral("d. M. yyyy"));
    EXPECT_EQ(WidenYear(QStringLiteral("yy-MM-dd 'yy'")), QStringLiteral("yyyy-MM-dd 'yy'"));
    for (const char *name : {"cs_CZ", "sk_SK", "en_US", "de_DE", "en_GB", "hu_HU", "ja_JP"}) {
        const FormatSettings f = FormatSettings::fromLocale(QLocale(QString::fromLatin1(name)));
        EXPECT_TRUE(f.shortDateFormat.contains(QStringLiteral("yyyy"))) << name << f.shortDateFormat.toStdString();
        EXPECT_FALSE(f.longTimeFormat.contains(QLatin1Char('t'))) << name;
    }
    EXPECT_EQ(FormatSettings::fromLocale(QLocale::c()).shortDateFormat, QStringLiteral("d.M.yyyy"));
}

TEST(DateText, OtherLocalesReadTheirOwnOrderAndTheListsForm)
{
    const FormatSettings saved = SystemFormats();
    ManualClock clock(1000, kNoon);
    for (const char *name : {"en_US", "hu_HU", "ja_JP", "en_GB"}) {
        SetSystemFormats(FormatSettings::fromLocale(QLocale(QString::fromLatin1(name))));
        const double v = kDay + EncodeTime(15, 5, 47);
        EXPECT_DOUBLE_EQ(parsed(FormatDateTimeText(v)), v) << name << FormatDateTimeText(v).toStdString();
        EXPECT_DOUBLE_EQ(parsed(QStringLiteral("13.12.2026 15:05:47")), v) << name;
    }
    SetSystemFormats(FormatSettings::fromLocale(QLocale(QStringLiteral("en_US"))));
    EXPECT_DOUBLE_EQ(parsed(QStringLiteral("12/13/26 3:05 PM")), kDay + EncodeTime(15, 5, 0));
    EXPECT_DOUBLE_EQ(parsed(QStringLiteral("12/13/2026 12:05:47 am")), kDay + EncodeTime(0, 5, 47));
    double value = 0;
    EXPECT_FALSE(ParseDateTimeText(QStringLiteral("13/12/2026"), value)) << "month 13";
    EXPECT_FALSE(ParseDateTimeText(QStringLiteral("12/13/2026 13:05 PM"), value));
    SetSystemFormats(saved);
}
