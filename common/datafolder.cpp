#include "datafolder.h"

#include "myutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef TEMBREL_SHARE_FROM_BIN
#define TEMBREL_SHARE_FROM_BIN "../share/tembrel"
#endif

namespace {
const QString kCallLogName = QStringLiteral("data.xml");
} // namespace

QString InstalledTemplateFile(const QString &appDir)
{
    if (appDir.isEmpty())
        return QString();
    const QString file = QDir::cleanPath(JoinPath(JoinPath(appDir, QStringLiteral(TEMBREL_SHARE_FROM_BIN)), kCallLogName));
    return QFileInfo(file).isFile() ? file : QString();
}

QString UserDataHome()
{
    // Relative values are invalid and must be ignored.
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return StripTrailingDelimiter(QDir::cleanPath(xdg));
    return JoinPath(QDir::homePath(), QStringLiteral(".local/share"));
}

TDataFolder ChooseDataFolder(const QString &appDir, const QString &userDataHome)
{
    return ChooseDataFolder(appDir, userDataHome, [](const QString &dir) { return QFileInfo(dir).isWritable(); });
}

TDataFolder ChooseDataFolder(const QString &appDir, const QString &userDataHome,
                             const std::function<bool(const QString &dir)> &writable)
{
    TDataFolder folder;
    const QString dir = StripTrailingDelimiter(appDir);
    const QString templateFile = InstalledTemplateFile(dir);
    const bool holdsLog = QFileInfo::exists(JoinPath(dir, kCallLogName));
    const bool canWrite = writable(dir);
    // Being writable is not enough: root may write into /usr/bin, yet that is the installation.
    if (canWrite && (holdsLog || templateFile.isEmpty())) {
        folder.Directory = dir;
        return folder;
    }
    folder.Directory = JoinPath(userDataHome, QString::fromLatin1(kDataFolderName));
    folder.TemplateFile = templateFile;
    folder.UserFolder = true;
    if (!canWrite && templateFile.isEmpty())
        folder.ReadOnlyFolder = dir;
    return folder;
}

QString ReadOnlyFolderNotice(const TDataFolder &folder)
{
    if (folder.ReadOnlyFolder.isEmpty())
        return QString();
    QString text = QStringLiteral("Do složky programu %1 nelze zapisovat (např. je na médiu jen pro čtení). "
                                  "Program proto ukládá seznam hovorů, nahrávky a nastavení do složky %2.")
                       .arg(folder.ReadOnlyFolder, folder.Directory);
    if (QFileInfo::exists(JoinPath(folder.ReadOnlyFolder, kCallLogName)))
        text += QStringLiteral("\n\nHovory uložené ve složce programu se proto nezobrazí. Chcete-li s nimi "
                               "pracovat, zkopírujte soubor data.xml a složku data do složky %1, nebo "
                               "spusťte program z místa, kam lze zapisovat.")
                    .arg(folder.Directory);
    return text;
}

bool PrepareDataFolder(const QString &dir, const QString &templateFile, QString &error)
{
    const QString target = StripTrailingDelimiter(dir);
    if (!QFileInfo(target).isDir()) {
        if (!EnsureDirectory(target)) {
            error = QStringLiteral("Chyba - nelze vytvořit datovou složku %1").arg(target);
            return false;
        }
        // The recordings are the user's conversations.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString log = JoinPath(target, kCallLogName);
    if (templateFile.isEmpty() || QFileInfo::exists(log))
        return true;
    const QByteArray bytes = ReadFileToString(templateFile);
    if (bytes.isEmpty()) {
        error = QStringLiteral("Chyba - nelze přečíst dodaný prázdný seznam hovorů %1").arg(templateFile);
        return false;
    }
    // A fresh file (not a copy, which would keep the installation's read-only mode),
    // renamed into place only where no call log appeared meanwhile.
    const QString temporary = log + QStringLiteral(".new");
    if (!WriteStringToFile(bytes, temporary)) {
        error = QStringLiteral("Chyba - nelze zapsat soubor %1").arg(log);
        return false;
    }
    if (!QFile::rename(temporary, log)) {
        QFile::remove(temporary);
        if (!QFileInfo::exists(log)) {
            error = QStringLiteral("Chyba - nelze zapsat soubor %1").arg(log);
            return false;
        }
    }
    return true;
}

void UseDataFolder(const QString &dir)
{
    SetDataDirectory(dir);
    SetConfigFileName(JoinPath(DataDirectory(), QFileInfo(ConfigFileName()).fileName()));
    SetLogFileName(JoinPath(DataDirectory(), QFileInfo(LogFileName()).fileName()));
}

bool SelectDataFolder(QString &error, TDataFolder *chosen)
{
    const TDataFolder folder = ChooseDataFolder(ApplicationDirectory(), UserDataHome());
    if (chosen)
        *chosen = folder;
    UseDataFolder(folder.Directory);
    return !folder.UserFolder || PrepareDataFolder(folder.Directory, folder.TemplateFile, error);
}

QString DataFolderLogLine() { return QStringLiteral("Data folder: ") + DataDirectory(); }
