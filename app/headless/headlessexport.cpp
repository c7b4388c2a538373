#include "headlessexport.h"

#include "cfghandler.h"
#include "exception.h"
#include "exportformats.h"
#include "lcscommon.h"
#include "memtable.h"
#include "myutils.h"
#include "outputtemplates.h"
#include "outputwriters.h"
#include "phonebook.h"
#include "safefile.h"
#include "settings.h"
#include "udmcd.h"

#include <QFileInfo>

namespace {
// The templates of the main window's call list.
const QString kCallListConfig = QStringLiteral("frg_audio");
// The settings file of the program with windows, which names the callers in its list.
const QString kWindowSettingsName = QStringLiteral("tembrel.ini");

// The extensions the export formats answer to, as in ".pdf, .html, .htm, .xls nebo .csv".
QString extensionsText()
{
    QStringList extensions;
    for (const TExportFormat &format : ExportFormats()) {
        for (const QString &extension : format.Extensions)
            extensions << QLatin1Char('.') + extension;
    }
    const QString last = extensions.isEmpty() ? QString() : extensions.takeLast();
    return extensions.isEmpty() ? last : extensions.join(QStringLiteral(", ")) + QStringLiteral(" nebo ") + last;
}
} // namespace

bool ExportCallLog(const QString &fileName, const QString &templateName, const QString &filter, QString &error,
                   QString *warning)
{
    const int type = OutputTypeOfFileName(fileName);
    if (type < 0) {
        error = QStringLiteral("Soubor %1: název musí končit příponou %2").arg(fileName, extensionsText());
        return false;
    }
    try {
        TOutputOptions options;
        options.OfferOpen = false;
        options.Warning = warning;
        options.Title = CommonText(57);
        Tdboutputsfields fields;
        if (!templateName.isEmpty()) {
            TFileCfgHandler cfg(DataDirectory());
            // A template file that is there but cannot be read (a pipe in its place) says why.
            const QString templates = TOutputTemplates(&cfg, kCallListConfig).FileName();
            QByteArray unused;
            if (QFileInfo::exists(templates) && !ReadRegularFile(templates, unused, &error))
                return false;
            const QStringList lines = TOutputTemplates(&cfg, kCallListConfig).Lines();
            const int index = TOutputTemplates::IndexOf(lines, templateName);
            if (index < 0) {
                error = QStringLiteral("Šablona \"%1\" v souboru %2 neexistuje").arg(templateName,
                                                                      TOutputTemplates(&cfg, kCallListConfig).FileName());
                return false;
            }
            const TOutputDefinition d = TOutputDefinition::Parse(TOutputTemplates::DefinitionOf(lines[index]));
            options.Title = d.Title;
            options.PrintTimestamp = d.PrintTimestamp;
            options.PrintRecordCount = d.PrintRecordCount;
            options.Orientation = d.Orientation;
            options.FilterText = d.PrintFilter ? filter : QString();
            for (QString column : d.Columns) {
                const bool sum = column.contains(SumMarker());
                column.remove(SumMarker());
                fields.push_back({column, -1, QString(), 0, sum});
            }
        } else {
            options.FilterText = filter;
        }
        // The list names its callers exactly as the window does: the same phonebook under
        // the country prefix of the window's settings in this data folder. Only where the
        // window has no settings file here do the windowless program's own settings say it.
        // Without a readable phonebook the export goes on without names.
        TPhonebook phonebook;
        try {
            const QString windowSettings = JoinPath(QFileInfo(ConfigFileName()).absolutePath(), kWindowSettingsName);
            phonebook.SetCountryPrefix(
                LoadSettings(IsRegularFile(windowSettings) ? windowSettings : ConfigFileName()).CountryPrefix);
            phonebook.Load(JoinPath(QFileInfo(ConfigFileName()).absolutePath(), QStringLiteral("phonebook.txt")));
        } catch (const Exception &e) {
            WriteLogLine(e.message());
        }
        Tdmcd calls;
        calls.NameOfNumber = [&phonebook](const QString &number) { return phonebook.NameOf(number); };
        calls.OpenCallLog(false); // a reader beside a running logger leaves its files alone
        TMemTable &table = *calls.tb_audio;
        if (!table.active()) {
            error = QStringLiteral("Seznam hovorů %1 nelze přečíst").arg(JoinPath(DataDirectory(), QStringLiteral("data.xml")));
            return false;
        }
        if (ExportFormatOf(type)->Prints && templateName.isEmpty()) {
            // The list as the window shows it: every visible column, the number and the name
            // included; the report fits them to the paper.
            for (int i = 0; i < table.fieldCount(); ++i) {
                if (table.field(i).visible())
                    fields.push_back({table.field(i).fieldName(), i, QString(), 0, false});
            }
        }
        if (!filter.isEmpty()) {
            table.setFilter(filter);
            table.setFiltered(true);
        }
        ExportOutputToFile(type, table, fields, options, QFileInfo(fileName).absoluteFilePath());
        return true;
    } catch (const Exception &e) {
        error = e.message();
        return false;
    }
}
