#include "dboutput_print.h"

#include "clock.h"
#include "formatsettings.h"
#include "lcscommon.h"
#include "listreport.h"
#include "memtable.h"
#include "myutils.h"
#include "outputwindows.h"
#include "pdfwriter.h"
#include "reportfonts.h"
#include "reportproject.h"

#include <QHash>
#include <cmath>

namespace {
// The grid's padding around a cell's text, in pixels.
constexpr int kCellPadding = 8;

TJustify JustifyOf(const TField &field)
{
    const Qt::Alignment a = field.alignment();
    if (a & Qt::AlignRight)
        return TJustify::Right;
    if (a & Qt::AlignHCenter)
        return TJustify::Center;
    return TJustify::Left;
}

QString TimestampText()
{
    const double now = Now();
    QString text = CommonText(59);
    return text.replace(QStringLiteral("%s"), FormatShortDate(now) + QLatin1Char(' ') + FormatLongTime(now));
}

// The project as the engine gets it: stored and read back, so that what runs is
// what the stream holds.
TPageStream RunStoredReport(const QByteArray &projectStream, const TReportViews &views, bool showProgress)
{
    TReportRunOptions options;
    if (showProgress) {
        options.pageStatusFormat = CommonText(112);
        options.pageStatus = [](const QString &status) { OutputWindows().ProgressMessage(status); };
    }
    return RunReport(LoadReportProject(projectStream), Tdboutput_print::ReportName(), views, options);
}

QByteArray ProjectStream(TMemTable &dataset, const Tdboutputsfields &fields, const QString &title,
                         const QString &filterText, bool printTimestamp, bool printRecordCount, int orientation,
                         TListReportFit &fit)
{
    IReportWindows &windows = ReportWindows();
    return StoreReportProject(Tdboutput_print::BuildReport(dataset, fields, title, filterText, printTimestamp,
                                                           printRecordCount, orientation, windows.ScreenPixelsPerInch(),
                                                           windows.PrinterMargins(), &fit));
}

// The captions in Czech quotes, each once (with its count when it repeats); a long
// list names its first ones and counts the rest.
QString CaptionList(const QStringList &captions)
{
    constexpr int kNamed = 10;
    QStringList distinct;
    QHash<QString, int> counts;
    for (const QString &c : captions) {
        if (counts[c]++ == 0)
            distinct << c;
    }
    QStringList named;
    for (int i = 0; i < distinct.size() && i < kNamed; ++i) {
        const int count = counts.value(distinct[i]);
        named << (count > 1 ? QStringLiteral("„%1“ (%2×)").arg(distinct[i]).arg(count)
                            : QStringLiteral("„%1“").arg(distinct[i]));
    }
    const qsizetype rest = distinct.size() - named.size();
    if (rest > 0)
        named << (rest >= 5 ? QStringLiteral("dalších %1") : QStringLiteral("další %1")).arg(rest);
    if (named.size() == 1)
        return named[0];
    const QString last = named.takeLast();
    return named.join(QStringLiteral(", ")) + QStringLiteral(" a ") + last;
}

} // namespace

int Tdboutput_print::CharsToPixels(int chars, double pixelsPerInch)
{
    const auto font = ReportFont(QStringLiteral("Arial"), false, false);
    const int glyph = font->glyphFor(U'0');
    const int digit = font->kind() == TrextPDFFont::TrueType && glyph >= 0 ? font->glyphWidth(glyph)
                                                                           : font->ansiWidth(U'0');
    // A 10-point digit, in the screen's pixels.
    return int(std::ceil(chars * digit / 1000.0 * 10 / 72.0 * pixelsPerInch)) + kCellPadding;
}

void Tdboutput_print::PrepareForPrint(TMemTable &dataset, Tdboutputsfields &fields, double pixelsPerInch)
{
    // The dataset's display width counts characters, and the report reads every width
    // as pixels: taken as it is, a ten-character field would print a tenth of an inch wide.
    std::vector<bool> fromDataset;
    for (const Tdboutputsfield &f : fields)
        fromDataset.push_back(f.Width == 0);
    const bool whole = fields.empty();
    Prepare(dataset, fields);
    for (size_t i = 0; i < fields.size(); ++i) {
        if (whole || fromDataset[i])
            fields[i].Width = CharsToPixels(qMax(fields[i].Width, int(fields[i].Caption.size())), pixelsPerInch);
    }
}

TReportProject Tdboutput_print::BuildReport(const TMemTable &dataset, const Tdboutputsfields &fields,
                                            const QString &title, const QString &filterText, bool printTimestamp,
                                            bool printRecordCount, int orientation, double pixelsPerInch,
                                            const TPrinterMargins &margins, TListReportFit *fit)
{
    std::vector<TListReportField> columns;
    for (const Tdboutputsfield &f : fields) {
        const TField &field = dataset.field(f.FieldIndex);
        columns.push_back({field.fieldName(), f.Caption, f.Width, JustifyOf(field), f.Sum, field.displayFormat()});
    }
    TListReportOptions o;
    o.fullName = ApplicationTitle() + QStringLiteral(" - ") + title;
    o.title = title;
    if (printTimestamp)
        o.dateTimeText = TimestampText();
    o.filterText = filterText;
    o.recordCount = printRecordCount;
    o.orientation = orientation;
    o.marginLeft = margins.left;
    o.marginTop = margins.top;
    o.marginRight = margins.right;
    o.marginBottom = margins.bottom;
    o.screenPixelsPerInch = pixelsPerInch > 0 ? pixelsPerInch : 96;
    o.dataView = DataViewName();
    const TTableReportSource values(dataset);
    o.values = &values;
    return BuildListReport(columns, o, fit);
}

QString Tdboutput_print::OmittedColumnsWarning(const TListReportFit &fit)
{
    if (fit.omitted.isEmpty())
        return QString();
    QString text = (fit.omitted.size() == 1 ? QStringLiteral("Sloupec %1 se na stránku nevejde ani po zúžení sloupců, "
                                                             "ve výpisu chybí.")
                                            : QStringLiteral("Sloupce %1 se na stránku nevejdou ani po zúžení sloupců, "
                                                             "ve výpisu chybí."))
                       .arg(CaptionList(fit.omitted));
    text += fit.orientation == 0 ? QStringLiteral(" Zvolte orientaci „Na šířku“ nebo méně sloupců.")
                                 : QStringLiteral(" Zvolte méně sloupců.");
    return text;
}

TExportTexts Tdboutput_print::PdfTexts()
{
    return {CommonText(107), CommonText(108) + QStringLiteral(" (*.pdf)|*.pdf"), QStringLiteral("pdf"), CommonText(114),
            CommonText(115), CommonText(109), true};
}

bool Tdboutput_print::Execute(TMemTable &dataset, Tdboutputsfields fields, bool offerOpen, const QString &title,
                              const QString &filterText, bool printTimestamp, bool printRecordCount, bool directPdf,
                              int orientation)
{
    PrepareForPrint(dataset, fields, ReportWindows().ScreenPixelsPerInch());
    const TTableReportSource source(dataset);
    const TReportViews views{{DataViewName(), &source}};
    // Laid out first, so that the user hears of columns left out before choosing a file.
    TListReportFit fit;
    const QByteArray project =
        ProjectStream(dataset, fields, title, filterText, printTimestamp, printRecordCount, orientation, fit);
    if (!fit.omitted.isEmpty())
        ShowMessageBox(OmittedColumnsWarning(fit), mkWarning, mbOK);
    if (directPdf) {
        return RunExport(PdfTexts(), dataset, fields, offerOpen, [&](const QString &fileName, const TRowProgress &) {
            const TPageStream pages = RunStoredReport(project, views, true);
            OutputWindows().ProgressMessage(CommonText(116));
            WritePdfFile(pages, fileName);
            return fileName;
        });
    }
    // The preview keeps the dataset until it closes: its printer set-up runs the report again.
    return RunHeld(dataset, [&] { return ReportWindows().ShowPreview(project, ReportName(), views, true); });
}

void Tdboutput_print::ExportToFile(TMemTable &dataset, Tdboutputsfields fields, const QString &title,
                                   const QString &filterText, bool printTimestamp, bool printRecordCount,
                                   int orientation, const QString &fileName, QString *warning)
{
    PrepareForPrint(dataset, fields, ReportWindows().ScreenPixelsPerInch());
    const TTableReportSource source(dataset);
    const TReportViews views{{DataViewName(), &source}};
    TListReportFit fit;
    RunExport(PdfTexts(), dataset, fields, false, [&](const QString &target, const TRowProgress &) {
        WritePdfFile(RunStoredReport(ProjectStream(dataset, fields, title, filterText, printTimestamp, printRecordCount,
                                                   orientation, fit),
                                     views, false),
                     target);
        return target;
    }, fileName);
    if (warning)
        *warning = OmittedColumnsWarning(fit);
}
