#include "dboutput_csv.h"

#include "codepage1250.h"
#include "lcscommon.h"
#include "memtable.h"
#include "safefile.h"

#include <QRegularExpression>

namespace {
// Separators inside a value would shift the columns; line breaks would split the row;
// other control characters are written visibly.
QString cleanValue(QString text)
{
    text.replace(QLatin1Char(';'), QLatin1Char(','));
    text.replace(QLatin1Char('|'), QLatin1Char(','));
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return EscapeControlCharacters(text);
}

// Spreadsheet programs take a cell that begins with "=", "+", "-" or "@" for a formula and
// run it ("=cmd|'/C calc'!A0" starts a program). The apostrophe in front is their own mark
// for "text follows": the cell shows the text and is never evaluated. Quoting would not do:
// a spreadsheet still evaluates a quoted "=...", and this file has no quoting. A plain
// number ("-12", "+420603123456") is no formula and stays as it is, readable.
bool mayBeTakenForFormula(const QString &text)
{
    static const QRegularExpression plainNumber(QStringLiteral("^[+-]?[0-9]*([.,][0-9]+)?$"));
    return !text.isEmpty() && QStringLiteral("=+-@").contains(text.at(0)) && !plainNumber.match(text).hasMatch();
}

// Numbers, dates and flags are written by the program itself; only text can hold what a
// caller, a phonebook or a user typed.
bool holdsText(const TField &field)
{
    switch (field.dataType()) {
    case TFieldType::String:
    case TFieldType::WideString:
    case TFieldType::Memo:
    case TFieldType::Blob:
    case TFieldType::Unknown: return true;
    default: return false;
    }
}

QString cellValue(const QString &text, bool isText)
{
    const QString clean = cleanValue(text);
    return isText && mayBeTakenForFormula(clean) ? QLatin1Char('\'') + clean : clean;
}
} // namespace

TExportTexts Tdboutput_csv::Texts()
{
    return {CommonText(42), CommonText(43) + QStringLiteral(" (*.csv)|*.csv"), QStringLiteral("csv"),
            CommonText(66), CommonText(67), CommonText(68), false};
}

QByteArray Tdboutput_csv::Build(TMemTable &dataset, const Tdboutputsfields &fields, bool exportHeader,
                                const TRowProgress &progress)
{
    QByteArray out;
    QString line;
    auto endLine = [&] {
        line += QStringLiteral("\r\n");
        out += EncodeCp1250(line);
        line.clear();
    };
    if (exportHeader) {
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i > 0)
                line += QLatin1Char(';');
            line += cellValue(fields[i].Caption, true);
        }
        endLine();
    }
    std::vector<const TField *> columns;
    std::vector<bool> text;
    for (const Tdboutputsfield &f : fields) {
        columns.push_back(&dataset.field(f.FieldIndex));
        text.push_back(holdsText(*columns.back()));
    }
    int rows = 0;
    ForEachRow(dataset, [&](int record) {
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0)
                line += QLatin1Char(';');
            line += cellValue(columns[i]->asStringAt(record), text[i]);
        }
        endLine();
        ++rows;
        if (progress)
            progress(rows);
    });
    return out;
}

bool Tdboutput_csv::Execute(TMemTable &dataset, Tdboutputsfields fields, bool offerOpen, bool exportHeader)
{
    return RunExport(Texts(), dataset, fields, offerOpen, [&](const QString &fileName, const TRowProgress &progress) {
        SaveBytes(Build(dataset, fields, exportHeader, progress), fileName);
        return fileName;
    });
}

void Tdboutput_csv::ExportToFile(TMemTable &dataset, Tdboutputsfields fields, bool exportHeader,
                                 const QString &fileName)
{
    RunExport(Texts(), dataset, fields, false, [&](const QString &target, const TRowProgress &progress) {
        SaveBytes(Build(dataset, fields, exportHeader, progress), target);
        return target;
    }, fileName);
}
