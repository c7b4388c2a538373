#include "formatsettings.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>
#include <vector>

#include "clock.h"

namespace {
FormatSettings g_formats = FormatSettings::fromLocale();
// constexpr, so that date values can be computed while other globals are built.
constexpr QDate kEpoch = QDate::fromJulianDay(2415019); // 30 December 1899

// Only ASCII letters are fields of a Qt date or time pattern; "時" is text.
bool isPatternLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

QChar firstSeparator(const QString &pattern, QChar fallback)
{
    for (QChar c : pattern)
        if (!isPatternLetter(c) && !c.isSpace())
            return c;
    return fallback;
}
} // namespace

FormatSettings FormatSettings::czech()
{
    return FormatSettings{};
}

FormatSettings FormatSettings::fromLocale()
{
    return fromLocale(QLocale::system());
}

FormatSettings FormatSettings::fromLocale(const QLocale &locale)
{
    if (locale.language() == QLocale::C)
        return czech();
    FormatSettings f;
    // Dates the user reads carry the whole year ("13.12.2026", not "13.12.26").
    f.shortDateFormat = WidenYear(locale.dateFormat(QLocale::ShortFormat));
    f.longTimeFormat = locale.timeFormat(QLocale::LongFormat);
    // Time-zone names have no place in stored or shown times.
    f.longTimeFormat.remove(QRegularExpression(QStringLiteral("\\s*t+")));
    f.longTimeFormat = f.longTimeFormat.trimmed();
    f.dateSeparator = firstSeparator(f.shortDateFormat, QLatin1Char('.'));
    f.timeSeparator = firstSeparator(f.longTimeFormat, QLatin1Char(':'));
    f.thousandSeparator = locale.groupSeparator().isEmpty() ? QChar(' ') : locale.groupSeparator().at(0);
    f.decimalSeparator = locale.decimalPoint().isEmpty() ? QChar('.') : locale.decimalPoint().at(0);
    if (!locale.amText().isEmpty())
        f.amText = locale.amText();
    if (!locale.pmText().isEmpty())
        f.pmText = locale.pmText();
    return f;
}

const FormatSettings &SystemFormats() { return g_formats; }
void SetSystemFormats(const FormatSettings &formats) { g_formats = formats; }

double EncodeDate(int year, int month, int day)
{
    return double(kEpoch.daysTo(QDate(year, month, day)));
}

double EncodeTime(int hour, int minute, int second, int msec)
{
    return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / 86400000.0;
}

double DateTimeToDouble(const QDateTime &dt)
{
    const QDateTime local = dt.toLocalTime();
    const QTime t = local.time();
    return EncodeDate(local.date().year(), local.date().month(), local.date().day())
        + EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
}

QDateTime DoubleToDateTime(double value)
{
    const double day = std::floor(value);
    qint64 ms = qint64(std::llround((value - day) * 86400000.0));
    qint64 days = qint64(day);
    if (ms >= 86400000) { // rounding carried into the next day
        ms -= 86400000;
        ++days;
    }
    return QDateTime(kEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

QString FormatShortDate(double value)
{
    return DoubleToDateTime(value).date().toString(g_formats.shortDateFormat);
}

QString FormatLongTime(double value)
{
    return DoubleToDateTime(value).time().toString(g_formats.longTimeFormat);
}

QString FormatDateTimeText(double value)
{
    const QDateTime dt = DoubleToDateTime(value);
    QString text = dt.date().toString(g_formats.shortDateFormat);
    if (dt.time().msecsSinceStartOfDay() != 0)
        text += QLatin1Char(' ') + dt.time().toString(g_formats.longTimeFormat);
    return text;
}

QString WidenYear(const QString &pattern)
{
    QString out;
    const int n = int(pattern.size());
    for (int i = 0; i < n;) {
        if (pattern[i] == QLatin1Char('\'')) { // quoted text stays as it is
            const int close = pattern.indexOf(QLatin1Char('\''), i + 1);
            const int stop = close < 0 ? n : close + 1;
            out += pattern.mid(i, stop - i);
            i = stop;
            continue;
        }
        int run = 1;
        while (i + run < n && pattern[i + run] == pattern[i])
            ++run;
        out += pattern[i] == QLatin1Char('y') && run <= 2 ? QStringLiteral("yyyy") : pattern.mid(i, run);
        i += run;
    }
    return out;
}

int ExpandTwoDigitYear(int year)
{
    const int first = DoubleToDateTime(Now()).date().year() - 50;
    return first + ((year - first) % 100 + 100) % 100;
}

namespace {
// A text cut into its runs of digits; "before" is the text between a number and the previous one.
struct Number {
    int value = 0;
    int digits = 0;
    QString before;
};

struct Pieces {
    std::vector<Number> numbers;
    QString tail; // after the last number
};

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool cutIntoNumbers(const QString &text, Pieces &pieces)
{
    QString gap;
    const int n = int(text.size());
    for (int i = 0; i < n;) {
        if (!isAsciiDigit(text[i])) {
            gap += text[i++];
            continue;
        }
        int j = i;
        while (j < n && isAsciiDigit(text[j]))
            ++j;
        if (j - i > 9)
            return false;
        pieces.numbers.push_back({text.mid(i, j - i).toInt(), j - i, gap});
        gap.clear();
        i = j;
    }
    pieces.tail = gap;
    return true;
}

QString withoutBlanks(const QString &text)
{
    QString out;
    for (QChar c : text)
        if (!c.isSpace())
            out += c;
    return out;
}

// The separators after the last field of the short date ("." of "yyyy. MM. dd.").
QString trailingDateSeparator()
{
    const QString &pattern = g_formats.shortDateFormat;
    int i = int(pattern.size());
    while (i > 0 && !isPatternLetter(pattern[i - 1]) && pattern[i - 1] != QLatin1Char('\''))
        --i;
    return withoutBlanks(pattern.mid(i));
}

// The order of day, month and year in the system's short date ("dMy", "Mdy", "yMd").
QString localeDateOrder()
{
    QString order;
    bool quoted = false;
    for (QChar c : g_formats.shortDateFormat) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('y'))
                 && !order.contains(c))
            order += c;
    }
    return order.size() == 3 ? order : QStringLiteral("dMy");
}

QDate dateInOrder(const Number *parts, const QString &order)
{
    int day = 0, month = 0, year = 0;
    for (int k = 0; k < 3; ++k) {
        const Number &p = parts[k];
        switch (order[k].unicode()) {
        case 'd':
            if (p.digits > 2)
                return QDate();
            day = p.value;
            break;
        case 'M':
            if (p.digits > 2)
                return QDate();
            month = p.value;
            break;
        default:
            if (p.digits <= 2)
                year = ExpandTwoDigitYear(p.value);
            else if (p.digits == 4)
                year = p.value;
            else
                return QDate();
            break;
        }
    }
    return QDate(year, month, day);
}

// Three numbers with one separator between them: the system's order where the separator is
// the system's, day.month.year for dots (as the lists show dates), year-month-day for dashes.
QDate readDate(const Number *parts)
{
    if (!withoutBlanks(parts[0].before).isEmpty())
        return QDate();
    const QString sep = withoutBlanks(parts[1].before);
    if (sep.size() != 1 || withoutBlanks(parts[2].before) != sep)
        return QDate();
    const QChar c = sep[0];
    QStringList orders;
    if (c == g_formats.dateSeparator)
        orders << localeDateOrder();
    if (c == QLatin1Char('.'))
        orders << QStringLiteral("dMy");
    if (c == QLatin1Char('-') && parts[0].digits == 4)
        orders << QStringLiteral("yMd");
    for (const QString &order : orders) {
        const QDate date = dateInOrder(parts, order);
        if (date.isValid())
            return date;
    }
    return QDate();
}

// The literal text of the long time format after its field of the given letter ("時" after
// the hours of "H時mm分ss秒"), without blanks.
QString timeTextAfter(QChar field)
{
    const QString &pattern = g_formats.longTimeFormat;
    int i = int(pattern.indexOf(field, 0, Qt::CaseInsensitive));
    if (i < 0)
        return QString();
    while (i < pattern.size() && pattern[i].toLower() == field.toLower())
        ++i;
    QString text;
    const QChar quote = QLatin1Char('\'');
    while (i < pattern.size() && (!isPatternLetter(pattern[i]) || pattern[i] == quote)) {
        if (pattern[i] != quote) {
            text += pattern[i++];
            continue;
        }
        const int close = int(pattern.indexOf(quote, i + 1));
        text += pattern.mid(i + 1, close < 0 ? -1 : close - i - 1);
        i = close < 0 ? int(pattern.size()) : close + 1;
    }
    return withoutBlanks(text);
}

bool isTimeSeparator(const QString &text, QChar after)
{
    const QString sep = withoutBlanks(text);
    return sep == QLatin1String(":") || (sep.size() == 1 && sep[0] == g_formats.timeSeparator)
        || (!sep.isEmpty() && sep == timeTextAfter(after));
}

// Hours and minutes, optionally seconds and milliseconds, then an optional AM/PM.
bool readTime(const Number *parts, int count, const QString &tail, QTime &time)
{
    if (count < 2 || count > 4 || parts[0].digits > 2 || parts[1].digits > 2)
        return false;
    if (!isTimeSeparator(parts[1].before, QLatin1Char('h')))
        return false;
    int second = 0, msec = 0;
    if (count >= 3) {
        if (!isTimeSeparator(parts[2].before, QLatin1Char('m')) || parts[2].digits > 2)
            return false;
        second = parts[2].value;
    }
    if (count == 4) {
        const QString sep = withoutBlanks(parts[3].before);
        if (parts[3].digits > 3
            || (sep != QLatin1String(".") && sep != QLatin1String(",")
                && !(sep.size() == 1 && sep[0] == g_formats.decimalSeparator)))
            return false;
        msec = parts[3].value;
        for (int d = parts[3].digits; d < 3; ++d)
            msec *= 10;
    }
    int hour = parts[0].value;
    QString marker = withoutBlanks(tail);
    // The closing text of the last field written ("秒" after the seconds).
    const QString closing = timeTextAfter(count >= 3 ? QLatin1Char('s') : QLatin1Char('m'));
    if (!closing.isEmpty() && marker.startsWith(closing))
        marker = marker.mid(closing.size());
    if (!marker.isEmpty()) {
        const bool am = marker.compare(g_formats.amText, Qt::CaseInsensitive) == 0
                        || marker.compare(QLatin1String("AM"), Qt::CaseInsensitive) == 0;
        const bool pm = marker.compare(g_formats.pmText, Qt::CaseInsensitive) == 0
                        || marker.compare(QLatin1String("PM"), Qt::CaseInsensitive) == 0;
        if ((!am && !pm) || hour < 1 || hour > 12)
            return false;
        hour = hour % 12 + (pm ? 12 : 0);
    }
    time = QTime(hour, parts[1].value, second, msec);
    return time.isValid();
}

double encode(const QDate &date, const QTime &time)
{
    return EncodeDate(date.year(), date.month(), date.day())
        + EncodeTime(time.hour(), time.minute(), time.second(), time.msec());
}

bool readDateAndTime(const QString &text, double &value, bool timeAllowed)
{
    Pieces pieces;
    if (!cutIntoNumbers(text.trimmed(), pieces) || pieces.numbers.size() < 3)
        return false;
    const QDate date = readDate(pieces.numbers.data());
    if (!date.isValid())
        return false;
    const int count = int(pieces.numbers.size());
    const QString trailing = trailingDateSeparator();
    QTime time(0, 0);
    if (count == 3) {
        const QString tail = withoutBlanks(pieces.tail);
        if (!tail.isEmpty() && tail != trailing)
            return false;
    } else {
        if (!timeAllowed)
            return false;
        // Between the date and the time: blanks, maybe after the date's own closing separator or a comma.
        const QString &between = pieces.numbers[3].before;
        const QString sep = withoutBlanks(between);
        if (between == sep || (!sep.isEmpty() && sep != trailing && sep != QLatin1String(",")))
            return false;
        if (!readTime(pieces.numbers.data() + 3, count - 3, pieces.tail, time))
            return false;
    }
    value = encode(date, time);
    return true;
}
} // namespace

bool ParseDateTimeText(const QString &text, double &value)
{
    return readDateAndTime(text, value, true);
}

bool ParseDateText(const QString &text, double &value)
{
    return readDateAndTime(text, value, false);
}

bool ParseTimeText(const QString &text, double &value)
{
    Pieces pieces;
    if (!cutIntoNumbers(text.trimmed(), pieces) || pieces.numbers.empty()
        || !withoutBlanks(pieces.numbers[0].before).isEmpty())
        return false;
    QTime time;
    if (!readTime(pieces.numbers.data(), int(pieces.numbers.size()), pieces.tail, time))
        return false;
    value = encode(QDate(1899, 12, 30), time);
    return true;
}
