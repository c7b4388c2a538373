#include "datafolderlock.h"

#include "myutils.h"
#include "safefile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <QHash>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
// The folders this process holds, with how many holders share each: a lock keeps other
// processes out, not a second session of the same process.
struct HeldFolder {
    int fd = -1;
    int holders = 0;
};
QHash<QString, HeldFolder> &heldFolders()
{
    static QHash<QString, HeldFolder> folders;
    return folders;
}
} // namespace

TDataFolderLock::~TDataFolderLock() { Release(); }

QString TDataFolderLock::LockFileName(const QString &folder) { return JoinPath(folder, QStringLiteral(".tembrel.lock")); }

bool TDataFolderLock::Acquire(const QString &folder, QString *error)
{
    Release();
    const QString key = QFileInfo(folder).absoluteFilePath();
    auto held = heldFolders().find(key);
    if (held != heldFolders().end()) {
        ++held->holders;
        m_fd = held->fd;
        m_folder = key;
        return true;
    }
    const QString lockName = LockFileName(key);
    const QByteArray name = QFile::encodeName(lockName);
    // A lock that cannot be taken must stop the start: two loggers in one folder lose calls.
    auto refuse = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("Datovou složku %1 nelze zamknout: %2").arg(key, why);
        return false;
    };
    auto whatStandsThere = [&](int openError) {
        struct stat st {};
        if (::lstat(name.constData(), &st) == 0) {
            if (S_ISLNK(st.st_mode))
                return QStringLiteral("%1 je symbolický odkaz, ne soubor zámku. Odstraňte jej.").arg(lockName);
            if (S_ISDIR(st.st_mode))
                return QStringLiteral("%1 je složka, ne soubor zámku. Odstraňte ji.").arg(lockName);
            if (!S_ISREG(st.st_mode))
                return QStringLiteral("%1 není obyčejný soubor. Odstraňte jej.").arg(lockName);
            if (st.st_uid != ::geteuid())
                return QStringLiteral("soubor zámku %1 patří jinému uživateli (UID %2). Odstraňte jej.")
                    .arg(lockName)
                    .arg(st.st_uid);
        }
        return QStringLiteral("soubor zámku %1 nelze otevřít (%2).").arg(lockName, FileErrorText(openError));
    };
    // Never through a link, never waiting on a pipe.
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | flags, 0600);
    int openError = fd < 0 ? errno : 0;
    bool writable = fd >= 0;
    if (fd < 0 && (openError == EACCES || openError == EROFS || openError == EPERM)) {
        fd = ::open(name.constData(), O_RDONLY | flags); // still tells who is there
        if (fd < 0 && errno == ENOENT && openError != EPERM)
            return true; // a folder where no lock can be made is one where no logger can store a call either
        if (fd < 0)
            openError = errno;
    }
    if (fd < 0)
        return refuse(whatStandsThere(openError));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (!writable && st.st_uid != ::geteuid())) {
        ::close(fd);
        return refuse(whatStandsThere(EACCES));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        if (why != EWOULDBLOCK) {
            ::close(fd);
            return refuse(QStringLiteral("soubor zámku %1 nelze zamknout (%2).").arg(lockName, FileErrorText(why)));
        }
        char buffer[512] = {};
        const ssize_t got = ::pread(fd, buffer, sizeof buffer - 1, 0);
        ::close(fd);
        const QString holder = QString::fromLocal8Bit(buffer, got > 0 ? int(got) : 0).trimmed();
        const QString pid = holder.section(QLatin1Char(' '), 0, 0);
        const QString program = holder.section(QLatin1Char(' '), 1);
        if (error) {
            *error = QStringLiteral("Datovou složku %1 již používá jiný spuštěný program: %2 (PID %3).")
                         .arg(key, program.isEmpty() ? QStringLiteral("?") : program,
                              pid.isEmpty() ? QStringLiteral("?") : pid);
        }
        return false;
    }
    const QByteArray me = QByteArray::number(qint64(::getpid())) + ' '
        + QFile::encodeName(QFileInfo(QCoreApplication::applicationFilePath()).fileName()) + '\n';
    if (writable && ::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t put = ::pwrite(fd, me.constData(), size_t(me.size()), 0);
    }
    m_fd = fd;
    m_folder = key;
    heldFolders().insert(key, HeldFolder{fd, 1});
    return true;
}

void TDataFolderLock::Release()
{
    if (m_fd < 0)
        return;
    m_fd = -1;
    auto held = heldFolders().find(m_folder);
    if (held == heldFolders().end() || --held->holders > 0)
        return;
    // The file stays: removing it would let a third process lock a fresh file while a
    // second one still waits on the old.
    ::close(held->fd);
    heldFolders().erase(held);
}
