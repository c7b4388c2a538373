#include "outputwriters.h"

#include "exception.h"
#include "exportformats.h"

#include <QFileInfo>

namespace {
const TExportFormat &formatOf(int type)
{
    const TExportFormat *format = ExportFormatOf(type);
    if (!format)
        throw Exception(QStringLiteral("Neznámý typ výstupu %1").arg(type));
    return *format;
}
} // namespace

bool RunOutputWriter(int type, TMemTable &dataset, Tdboutputsfields fields, const TOutputOptions &options)
{
    return formatOf(type).Run(dataset, std::move(fields), options);
}

void ExportOutputToFile(int type, TMemTable &dataset, Tdboutputsfields fields, const TOutputOptions &options,
                        const QString &fileName)
{
    const TExportFormat &format = formatOf(type);
    if (!format.ToFile)
        throw Exception(QStringLiteral("Tento typ výstupu nezapisuje soubor."));
    format.ToFile(dataset, std::move(fields), options, fileName);
}

int OutputTypeOfFileName(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix.isEmpty())
        return -1;
    for (const TExportFormat &format : ExportFormats()) {
        if (format.Extensions.contains(suffix))
            return format.Type;
    }
    return -1;
}

int PrintOrientationCode(int orientationItem)
{
    switch (orientationItem) {
    case 1: return 0;
    case 2: return 1;
    default: return 2;
    }
}
