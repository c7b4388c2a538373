#pragma once
#include <QString>

// Writes the call log (or the calls the filter expression selects) into a PDF, CSV,
// HTML or XLS file chosen by its extension, through a saved template of the call list
// when one is named; a PDF without a template holds every visible column of the list, in
// its order. Only reads data.xml, so a logger may run on the same folder.
// False with the reason when nothing was written; a PDF written without some columns
// (too many for the paper) names them in *warning.
bool ExportCallLog(const QString &fileName, const QString &templateName, const QString &filter, QString &error,
                   QString *warning = nullptr);
