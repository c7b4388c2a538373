#include "headlessprocess.h"
#include "threecalls.h"

#include "codepage1250.h"
#include "formatsettings.h"
#include "myutils.h"
#include "udmcd.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {
class HeadlessExport : public HeadlessProcess {
protected:
    // Three calls in the log, written by the call-data module itself.
    void FillCallLog()
    {
        InstallCallLog();
        WriteThreeCalls(dir.path());
    }
    int Run(const QStringList &args)
    {
        Launch(args);
        EXPECT_TRUE(host.waitForFinished(30000));
        output += QString::fromLocal8Bit(host.readAllStandardOutput() + host.readAllStandardError());
        return host.exitCode();
    }
    QStringList CsvLines(const QString &file)
    {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QString text = DecodeCp1250(f.readAll());
        text.chop(2);
        return text.split(QStringLiteral("\r\n"));
    }
};
} // namespace

TEST_F(HeadlessExport, WritesTheLogThroughATemplateAndAFilterWithoutChangingIt)
{
    FillCallLog();
    const QString data = dir.filePath(QStringLiteral("data.xml"));
    QFile::setPermissions(data, QFile::ReadOwner); // it only reads
    QFile dataFile(data);
    ASSERT_TRUE(dataFile.open(QIODevice::ReadOnly));
    const QByteArray before = dataFile.readAll();
    dataFile.close();

    // The callers are named from the phonebook beside the settings, never from data.xml.
    ASSERT_TRUE(WriteStringToFile(QStringLiteral("602 111-222\tPavel Dvořák\n").toUtf8(),
                                  dir.filePath(QStringLiteral("phonebook.txt"))));
    const QString all = dir.filePath(QStringLiteral("all.csv"));
    ASSERT_EQ(Run({QStringLiteral("--export"), all}), 0) << output.toStdString();
    QStringList lines = CsvLines(all);
    ASSERT_EQ(lines.size(), 4) << "header and three calls";
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Telefonní číslo")));
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Jméno")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("Pavel Dvořák"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[3].contains(QStringLiteral("Žofie")));

    ASSERT_TRUE(WriteStringToFile(EncodeCp1250(QStringLiteral("Příchozí=4;Výpis;1;1;1;0;PHONENUMBER;WHENLENGTH\r\n")),
                                  dir.filePath(QStringLiteral("frg_audio.dbo"))));
    const QString incoming = dir.filePath(QStringLiteral("in.csv"));
    ASSERT_EQ(Run({QStringLiteral("--export"), incoming, QStringLiteral("--template"), QStringLiteral("příchozí"),
                   QStringLiteral("--filter"), QStringLiteral("CALLTYPE=3")}),
              0)
        << output.toStdString();
    EXPECT_EQ(CsvLines(incoming), (QStringList{QStringLiteral("Telefonní číslo;Délka hovoru"),
                                               QStringLiteral("777333444;30"), QStringLiteral("Žofie;120")}));

    const QString sheet = dir.filePath(QStringLiteral("calls.xls"));
    ASSERT_EQ(Run({QStringLiteral("--export"), sheet}), 0) << output.toStdString();
    EXPECT_GT(QFileInfo(sheet).size(), 100);

    EXPECT_NE(Run({QStringLiteral("--export"), dir.filePath(QStringLiteral("x.txt"))}), 0);
    EXPECT_TRUE(output.contains(QStringLiteral(".csv"))) << output.toStdString();
    EXPECT_NE(Run({QStringLiteral("--export"), dir.filePath(QStringLiteral("y.csv")), QStringLiteral("--template"),
                   QStringLiteral("none")}),
              0);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("y.csv"))));

    ASSERT_TRUE(dataFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(dataFile.readAll(), before);
}

TEST_F(HeadlessExport, NamesTheCallersAsTheWindowDoesAndLeavesARunningLoggersFilesAlone)
{
    FillCallLog();
    const QString old = DataDirectory();
    SetDataDirectory(dir.path());
    {
        Tdmcd calls;
        calls.OpenCallLog();
        const double day = EncodeDate(2024, 6, 4);
        calls.AddCall(3, 0, day + EncodeTime(8, 0, 0), day + EncodeTime(8, 1, 0), QStringLiteral("+420602111222"), QString());
    }
    SetDataDirectory(old);
    ASSERT_TRUE(WriteStringToFile(QStringLiteral("602 111-222\tPavel Dvořák\n").toUtf8(),
                                  dir.filePath(QStringLiteral("phonebook.txt"))));
    // The window's settings name the country; the windowless program's own (older, or a
    // copy made before) do not: the export follows the window.
    ASSERT_TRUE(WriteStringToFile("CountryPrefix=420\r\n", dir.filePath(QStringLiteral("tembrel.ini"))));
    ASSERT_TRUE(WriteStringToFile("AutoStartWatch=1\r\n", dir.filePath(QStringLiteral("tembrel-headless.ini"))));
    // A logger on this folder is recording a call right now.
    const QString running = dir.filePath(QStringLiteral(".tembrel-tmp/~tmbrec.wav"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(running).path()));
    QFile::setPermissions(QFileInfo(running).path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(WriteStringToFile(QByteArray(4000, 'r'), running));

    const QString all = dir.filePath(QStringLiteral("all.csv"));
    ASSERT_EQ(Run({QStringLiteral("--export"), all}), 0) << output.toStdString();
    const QStringList lines = CsvLines(all);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(";602111222;Pavel Dvořák"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[4].endsWith(QStringLiteral(";+420602111222;Pavel Dvořák"))) << lines[4].toStdString();
    EXPECT_EQ(ReadFileToString(running), QByteArray(4000, 'r'));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("recovered"))));
}

// The printed report as a PDF document, with no display to draw on.
TEST_F(HeadlessExport, PdfReportWithoutADisplay)
{
    FillCallLog();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    auto peer = [](const QString &program, const QStringList &args, QString &out) {
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
            return -1;
        out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitCode();
    };
    // TEMBREL_KEEP_RENDER=<folder> keeps the documents for a look.
    auto keep = [](const QString &file, const QString &name) {
        const QString folder = qEnvironmentVariable("TEMBREL_KEEP_RENDER");
        if (folder.isEmpty())
            return;
        QFile::remove(folder + QLatin1Char('/') + name);
        QFile::copy(file, folder + QLatin1Char('/') + name);
    };

    const QString title = QStringLiteral("Hovory ěščřžýáíúůťďň ĚŠČŘŽÝÁÍÉÚŮŤĎŇ");
    ASSERT_TRUE(WriteStringToFile(
        EncodeCp1250(QStringLiteral("Tisk=1;") + title
                     + QStringLiteral(";0;1;1;2;CALLTYPENAME;PHONENUMBER;WHENLENGTH (sčítat)\r\n")),
        dir.filePath(QStringLiteral("frg_audio.dbo"))));
    const QString pdf = dir.filePath(QStringLiteral("příchozí.pdf"));
    ASSERT_EQ(Run({QStringLiteral("--export"), pdf, QStringLiteral("--template"), QStringLiteral("Tisk"),
                   QStringLiteral("--filter"), QStringLiteral("CALLTYPE=3")}),
              0)
        << output.toStdString();
    keep(pdf, QStringLiteral("headless-template.pdf"));
    QString out;
    for (const char *tool : {"qpdf", "pdftotext", "pdfinfo"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (qpdf, poppler-utils)";
    const int check = peer(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}, out);
    ASSERT_GE(check, 0) << "qpdf is installed but did not run";
    EXPECT_EQ(check, 0) << out.toStdString();
    const QStringList toText{QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    ASSERT_EQ(peer(QStringLiteral("pdftotext"), toText + QStringList{pdf, QStringLiteral("-")}, out), 0)
        << "pdftotext (poppler-utils)";
    for (const QString &expected :
         {title, QStringLiteral("CALLTYPE=3"), QStringLiteral("Typ hovoru"), QStringLiteral("Telefonní číslo"),
          QStringLiteral("Délka hovoru"), QStringLiteral("Žofie"), QStringLiteral("777333444"), QStringLiteral("Součty:"),
          QStringLiteral("Strana 1/1")})
        EXPECT_TRUE(out.contains(expected)) << expected.toStdString() << "\n" << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("602111222"))) << "only the calls the filter selects";
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Počet záznamů:\\s+2")))) << out.toStdString();
    ASSERT_EQ(peer(QStringLiteral("pdfinfo"), {pdf}, out), 0);
    EXPECT_TRUE(out.contains(QStringLiteral("841.89 x 595.2"))) << "the template's landscape: " << out.toStdString();

    // Without a template: every visible column of the list, the number and the caller's name among them.
    ASSERT_TRUE(WriteStringToFile(QStringLiteral("602 111-222\tPavel Dvořák\n").toUtf8(),
                                  dir.filePath(QStringLiteral("phonebook.txt"))));
    const QString all = dir.filePath(QStringLiteral("all.pdf"));
    ASSERT_EQ(Run({QStringLiteral("--export"), all}), 0) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("WARNING"))) << output.toStdString();
    keep(all, QStringLiteral("headless-all.pdf"));
    EXPECT_EQ(peer(QStringLiteral("qpdf"), {QStringLiteral("--check"), all}, out), 0) << out.toStdString();
    ASSERT_EQ(peer(QStringLiteral("pdftotext"), toText + QStringList{all, QStringLiteral("-")}, out), 0);
    for (const QString &expected :
         {QStringLiteral("Výpis"), QStringLiteral("ID"), QStringLiteral("Typ hovoru"), QStringLiteral("Linka"),
          QStringLiteral("Začátek hovoru"), QStringLiteral("Konec hovoru"), QStringLiteral("Délka hovoru"),
          QStringLiteral("Velikost [kB]"), QStringLiteral("Telefonní číslo"), QStringLiteral("Jméno"),
          QStringLiteral("Odchozí"), QStringLiteral("602111222"), QStringLiteral("Pavel Dvořák"), QStringLiteral("Žofie"),
          QStringLiteral("Počet záznamů:")})
        EXPECT_TRUE(out.contains(expected)) << expected.toStdString() << "\n" << out.toStdString();
}

// A template of all nine columns of the list prints nine, in landscape since the
// template leaves the orientation open; one of ten thousand columns prints what the
// paper holds, says which columns are missing on stderr and ends with exit code 3.
TEST_F(HeadlessExport, PdfKeepsEveryColumnOrSaysWhichAreMissing)
{
    FillCallLog();
    QString columns;
    for (const char *field : {"IDAUDIO", "CALLTYPENAME", "CALLLINK", "WHENSTART", "WHENEND", "WHENLENGTH", "AUDIOSIZEKB",
                              "PHONENUMBER", "PHONENAME"})
        columns += QLatin1Char(';') + QLatin1String(field);
    QString wide = QStringLiteral("Široký=1;Výpis;0;0;1;0");
    for (int i = 0; i < 10000; ++i)
        wide += QStringLiteral(";PHONENUMBER");
    ASSERT_TRUE(WriteStringToFile(EncodeCp1250(QStringLiteral("Devět=1;Výpis;1;1;1;0") + columns + QStringLiteral("\r\n")
                                               + wide + QStringLiteral("\r\n")),
                                  dir.filePath(QStringLiteral("frg_audio.dbo"))));
    auto pdfText = [](const QString &pdf, QString &text) {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                                              QStringLiteral("-")});
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return false;
        text = QString::fromUtf8(p.readAllStandardOutput());
        return true;
    };

    const QString nine = dir.filePath(QStringLiteral("devet.pdf"));
    ASSERT_EQ(Run({QStringLiteral("--export"), nine, QStringLiteral("--template"), QStringLiteral("Devět")}), 0)
        << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("WARNING"))) << output.toStdString();
    QString text;
    ASSERT_TRUE(pdfText(nine, text)) << "pdftotext (poppler-utils)";
    for (const QString &expected :
         {QStringLiteral("ID"), QStringLiteral("Typ hovoru"), QStringLiteral("Linka"), QStringLiteral("Začátek hovoru"),
          QStringLiteral("Konec hovoru"), QStringLiteral("Délka hovoru"), QStringLiteral("Velikost [kB]"),
          QStringLiteral("Telefonní číslo"), QStringLiteral("Jméno"), QStringLiteral("777333444"), QStringLiteral("Žofie")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();

    const QString many = dir.filePath(QStringLiteral("siroky.pdf"));
    Launch({QStringLiteral("--export"), many, QStringLiteral("--template"), QStringLiteral("Široký")});
    ASSERT_TRUE(host.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(host.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(host.readAllStandardError());
    EXPECT_EQ(host.exitCode(), 3) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("EXPORTED ") + many)) << out.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("ve výpisu chybí"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("„Telefonní číslo“ (99"))) << "counted, not spelled out: " << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("poškozen"))) << err.toStdString();
    ASSERT_TRUE(pdfText(many, text));
    EXPECT_TRUE(text.contains(QStringLiteral("Telefonní číslo"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("777333444"))) << text.toStdString();
}

namespace {
using HeadlessExportInLocale = HeadlessExport;

// A date as the locale writes it with a two-digit year, e.g. "4.6.24", "04.06.24" or "6/4/24".
QString TwoDigitYearDate(double value)
{
    QString pattern = SystemFormats().shortDateFormat;
    pattern.replace(QStringLiteral("yyyy"), QStringLiteral("yy"));
    return DoubleToDateTime(value).date().toString(pattern);
}
} // namespace

// The calls of 3 June 2024 at 8, 9 and 10 o'clock, filtered by date in the locale's forms.
TEST_F(HeadlessExportInLocale, FilterDatesInEitherYearWidthAndTheExportsDatesReadBack)
{
    FillCallLog();
    const double day = EncodeDate(2024, 6, 3);
    const QString csv = dir.filePath(QStringLiteral("calls.csv"));
    auto rowsFor = [&](const QString &filter) {
        QFile::remove(csv);
        EXPECT_EQ(Run({QStringLiteral("--export"), csv, QStringLiteral("--filter"), filter}), 0) << output.toStdString();
        return int(CsvLines(csv).size()) - 1;
    };
    EXPECT_EQ(rowsFor(QStringLiteral("WHENSTART<'%1'").arg(TwoDigitYearDate(day + 1))), 3);
    EXPECT_EQ(rowsFor(QStringLiteral("WHENSTART<'%1'").arg(FormatShortDate(day + 1))), 3);
    EXPECT_EQ(rowsFor(QStringLiteral("WHENSTART>'%1'").arg(TwoDigitYearDate(EncodeDate(2025, 1, 1)))), 0);
    EXPECT_EQ(rowsFor(QStringLiteral("WHENSTART>='%1'").arg(FormatDateTimeText(day + EncodeTime(9, 0, 0)))), 2);
    EXPECT_EQ(rowsFor(QStringLiteral("WHENSTART>='03.06.2024 09:00:00'")), 2) << "the list's own form";

    // Every start in the file carries the whole year and reads back as the moment it was.
    const QStringList lines = CsvLines(csv);
    const int column = int(lines[0].split(QLatin1Char(';')).indexOf(QStringLiteral("Začátek hovoru")));
    ASSERT_GE(column, 0) << lines[0].toStdString();
    const QString first = lines[1].split(QLatin1Char(';')).value(column);
    EXPECT_TRUE(first.contains(QStringLiteral("2024"))) << first.toStdString();
    double read = 0;
    ASSERT_TRUE(ParseDateTimeText(first, read)) << first.toStdString();
    EXPECT_DOUBLE_EQ(read, day + EncodeTime(9, 0, 0));

    // A date that cannot be read is named, in Czech, and nothing is written.
    QFile::remove(csv);
    output.clear();
    EXPECT_NE(Run({QStringLiteral("--export"), csv, QStringLiteral("--filter"), QStringLiteral("WHENSTART<'32.13.24'")}), 0);
    EXPECT_TRUE(output.contains(QStringLiteral("'32.13.24' není platné datum a čas"))) << output.toStdString();
    EXPECT_FALSE(QFile::exists(csv));
}

TEST_F(HeadlessExport, RefusalsAreCzechAndNameWhatWasWrong)
{
    FillCallLog();
    const QString odd = dir.filePath(QStringLiteral("hovory.odt"));
    EXPECT_EQ(Run({QStringLiteral("--datadir"), dir.path(), QStringLiteral("--export"), odd}), 1);
    EXPECT_TRUE(output.contains(QStringLiteral("ERROR Soubor %1: název musí končit příponou .pdf").arg(odd)))
        << output.toStdString();
    output.clear();
    const QString csv = dir.filePath(QStringLiteral("hovory.csv"));
    EXPECT_EQ(Run({QStringLiteral("--datadir"), dir.path(), QStringLiteral("--export"), csv, QStringLiteral("--template"),
                   QStringLiteral("Žádná")}),
              1);
    EXPECT_TRUE(output.contains(QStringLiteral("ERROR Šablona \"Žádná\" v souboru "))) << output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(csv));
}
