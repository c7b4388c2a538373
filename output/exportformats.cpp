#include "exportformats.h"

#include "dboutput_csv.h"
#include "dboutput_html.h"
#include "dboutput_print.h"
#include "dboutput_xls.h"
#include "exception.h"
#include "lcscommon.h"

#include <algorithm>

namespace {
// The caption of an output in the program's language: one item of the common text list.
std::function<QString()> titleItem(int item)
{
    return [item] {
        QStringList titles;
        CommonTextToList(47, titles);
        return item < titles.size() ? titles[item] : QString();
    };
}

TExportFormat previewFormat()
{
    TExportFormat f;
    f.Type = otPreview;
    f.Title = titleItem(0);
    f.ShowsPrintOptions = f.ShowsOrientation = f.Prints = true;
    f.Run = [](TMemTable &d, Tdboutputsfields fields, const TOutputOptions &o) {
        return Tdboutput_print::Execute(d, std::move(fields), o.OfferOpen, o.Title, o.FilterText, o.PrintTimestamp,
                                        o.PrintRecordCount, false, PrintOrientationCode(o.Orientation));
    };
    return f;
}

TExportFormat pdfFormat()
{
    TExportFormat f;
    f.Type = otPdf;
    f.Title = titleItem(1);
    f.Extensions = {QStringLiteral("pdf")};
    f.ShowsPrintOptions = f.ShowsOrientation = f.Prints = true;
    f.Run = [](TMemTable &d, Tdboutputsfields fields, const TOutputOptions &o) {
        return Tdboutput_print::Execute(d, std::move(fields), o.OfferOpen, o.Title, o.FilterText, o.PrintTimestamp,
                                        o.PrintRecordCount, true, PrintOrientationCode(o.Orientation));
    };
    f.ToFile = [](TMemTable &d, Tdboutputsfields fields, const TOutputOptions &o, const QString &file) {
        Tdboutput_print::ExportToFile(d, std::move(fields), o.Title, o.FilterText, o.PrintTimestamp,
                                      o.PrintRecordCount, PrintOrientationCode(o.Orientation), file, o.Warning);
    };
    return f;
}

TExportFormat htmlFormat()
{
    TExportFormat f;
    f.Type = otHtml;
    f.Title = titleItem(2);
    f.Extensions = {QStringLiteral("html"), QStringLiteral("htm")};
    f.ShowsPrintOptions = true;
    f.Run = [](TMemTable &d, Tdboutputsfields fields, const TOutputOptions &o) {
        return Tdboutput_html::Execute(d, std::move(fields), o.OfferOpen, o.Title, o.FilterText, o.PrintTimestamp,
                                       o.PrintRecordCount);
    };
    f.ToFile = [](TMemTable &d, Tdboutputsfields fields, const TOutputOptions &o, const QString &file) {
        Tdboutput_html::ExportToFile(d, std::move(fields), o.Title, o.FilterText, o.PrintTimestamp,
                                     o.PrintRecordCount, file);
    };
    return f;
}

// A row of columns written whole, with or without the line of captions (spreadsheets).
template <class Writer>
TExportFormat columnsFormat(TOutputType type, int title, const QString &extension)
{
    TExportFormat f;
    f.Type = type;
    f.Title = titleItem(title);
    f.Extensions = {extension};
    f.ShowsHeaderOption = true;
    f.Run = [](TMemTable &d, Tdboutputsfields fields, const TOutputOptions &o) {
        return Writer::Execute(d, std::move(fields), o.OfferOpen, o.ExportHeader);
    };
    f.ToFile = [](TMemTable &d, Tdboutputsfields fields, const TOutputOptions &o, const QString &file) {
        Writer::ExportToFile(d, std::move(fields), o.ExportHeader, file);
    };
    return f;
}

std::vector<TExportFormat> &table()
{
    static std::vector<TExportFormat> formats{previewFormat(), pdfFormat(), htmlFormat(),
                                                columnsFormat<Tdboutput_xls>(otXls, 3, QStringLiteral("xls")),
                                                columnsFormat<Tdboutput_csv>(otCsv, 4, QStringLiteral("csv"))};
    return formats;
}
} // namespace

const std::vector<TExportFormat> &ExportFormats() { return table(); }

const TExportFormat *ExportFormatOf(int type)
{
    for (const TExportFormat &f : table()) {
        if (f.Type == type)
            return &f;
    }
    return nullptr;
}

void AddExportFormat(TExportFormat format)
{
    if (format.Type < 0 || ExportFormatOf(format.Type))
        throw Exception(QStringLiteral("Typ výstupu %1 už je obsazen").arg(format.Type));
    table().push_back(std::move(format));
}

void RemoveExportFormat(int type)
{
    std::vector<TExportFormat> &formats = table();
    formats.erase(std::remove_if(formats.begin(), formats.end(), [type](const TExportFormat &f) { return f.Type == type; }),
                  formats.end());
}
