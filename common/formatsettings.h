#pragma once
#include <QDateTime>
#include <QString>

class QLocale;

// The system's formats: short date, long time and separators. Filled from the
// locale; under the C/POSIX locale the Czech forms. Tests replace them.
struct FormatSettings {
    QString shortDateFormat = QStringLiteral("d.M.yyyy"); // Qt date pattern, always a four-digit year
    QString longTimeFormat = QStringLiteral("H:mm:ss");   // Qt time pattern
    QChar dateSeparator = QLatin1Char('.');
    QChar timeSeparator = QLatin1Char(':');
    QChar thousandSeparator = QChar(0x00A0);
    QChar decimalSeparator = QLatin1Char(',');
    // What a 12-hour clock writes after the time ("AM", "PM" or the locale's own words).
    QString amText = QStringLiteral("AM");
    QString pmText = QStringLiteral("PM");

    static FormatSettings czech();
    // The process's locale (LC_ALL, LC_TIME, LANG), as the program takes it at start.
    static FormatSettings fromLocale();
    static FormatSettings fromLocale(const QLocale &locale);
};

const FormatSettings &SystemFormats();
void SetSystemFormats(const FormatSettings &formats);

// A date pattern whose two-digit year ("yy") is widened to four digits ("yyyy").
QString WidenYear(const QString &pattern);
// The year a two-digit year means: the one nearest to today (the clock seam's) within a
// window of 100 years, from 50 years back to 49 years ahead.
int ExpandTwoDigitYear(int year);

// Date-time values are days since 1899-12-30 plus the time of day as a fraction (local time).
double DateTimeToDouble(const QDateTime &dt);
QDateTime DoubleToDateTime(double value);
double EncodeDate(int year, int month, int day);
double EncodeTime(int hour, int minute, int second, int msec = 0);

QString FormatShortDate(double value);           // system short date
QString FormatLongTime(double value);            // system long time
QString FormatDateTimeText(double value);        // short date, blank, long time (long time omitted at midnight)
// Reads a date, or a date and a time, as the program shows them: the system's short date
// (with a two- or four-digit year), the dotted day.month.year of the lists, or year-month-day;
// the time with or without seconds, in 24 hours or with the locale's AM/PM.
// False when the text is none of these.
bool ParseDateTimeText(const QString &text, double &value);
// Reads a date alone (no time of day) in the forms above.
bool ParseDateText(const QString &text, double &value);
// Reads a time of day alone: H:mm[:ss[.zzz]], optionally followed by AM/PM.
bool ParseTimeText(const QString &text, double &value);
