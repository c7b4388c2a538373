#pragma once
#include "outputwriters.h"

#include <QStringList>

#include <functional>
#include <vector>

// One output the dialog offers and the windowless export can write: everything the two
// need to know about it sits in its row, so a new format is its writer and one row here.
struct TExportFormat {
    // The number templates and settings store for this output. The built-in rows keep the
    // numbers files have always held (TOutputType); a number is never given to another format.
    int Type = -1;
    // The dialog's caption, read when the dialog is built (it follows the program's language).
    std::function<QString()> Title;
    // The file name extensions that ask for this output, lower case, the first one the usual;
    // empty for an output that makes no file of its own.
    QStringList Extensions;
    // The dialog's options: the title, date, filter and record-count lines; the page
    // orientation; the header line of a table file.
    bool ShowsPrintOptions = false;
    bool ShowsOrientation = false;
    bool ShowsHeaderOption = false;
    // A printed page layout: without a template it gets every visible column of the list
    // and fits them to the paper.
    bool Prints = false;
    // The writer with its windows (file dialog, opening the result): false when cancelled.
    std::function<bool(TMemTable &, Tdboutputsfields, const TOutputOptions &)> Run;
    // The writer straight into the file; none when the output makes no file.
    std::function<void(TMemTable &, Tdboutputsfields, const TOutputOptions &, const QString &)> ToFile;
};

// Every output in the dialog's order.
const std::vector<TExportFormat> &ExportFormats();
// The row of a stored type, nullptr for a number no format carries.
const TExportFormat *ExportFormatOf(int type);
// Adds a row at the end of the table (a format built apart from the program, a test's);
// its Type must be unused. Dialogs built afterwards offer it.
void AddExportFormat(TExportFormat format);
// Takes the row of a type out again.
void RemoveExportFormat(int type);
