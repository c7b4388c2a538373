#include "safefile.h"

#include "myutils.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString writeFailure(const QString &fileName, const QString &reason)
{
    return QStringLiteral("Soubor %1 nelze zapsat: %2.").arg(fileName, reason);
}

QString readFailure(const QString &fileName, const QString &reason)
{
    return QStringLiteral("Soubor %1 nelze číst: %2.").arg(fileName, reason);
}

// What stands under a name when it is not a regular file, or empty.
QString kindOfNonRegular(mode_t mode)
{
    if (S_ISLNK(mode))
        return QStringLiteral("je to symbolický odkaz a přes odkaz program nezapisuje");
    if (S_ISDIR(mode))
        return QStringLiteral("je to složka");
    if (S_ISFIFO(mode))
        return QStringLiteral("je to roura (FIFO), ne obyčejný soubor");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("je to zařízení, ne obyčejný soubor");
    if (S_ISSOCK(mode))
        return QStringLiteral("je to soket, ne obyčejný soubor");
    if (!S_ISREG(mode))
        return QStringLiteral("není to obyčejný soubor");
    return QString();
}

QString userName(uid_t uid)
{
    const passwd *entry = ::getpwuid(uid);
    return entry && entry->pw_name ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

bool setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Every byte or the error number.
int writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size_t(std::min<qint64>(size, 1 << 30)));
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return errno;
        if (put == 0)
            return EIO;
        data += put;
        size -= put;
    }
    return 0;
}

// A file system that cannot sync (some special ones) is no reason to fail; a sync that
// reports a lost write is.
bool syncFailed(int fd) { return ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS; }

} // namespace

QString FileErrorText(int error)
{
    switch (error) {
    case ENOSPC: return QStringLiteral("na disku není volné místo");
    case EDQUOT: return QStringLiteral("je vyčerpána disková kvóta");
    case EFBIG: return QStringLiteral("soubor by byl větší, než systém dovoluje");
    case EACCES:
    case EPERM: return QStringLiteral("přístup byl odepřen");
    case EROFS: return QStringLiteral("systém souborů je jen pro čtení");
    case ENOENT: return QStringLiteral("soubor nebo složka neexistuje");
    case ENOTDIR: return QStringLiteral("část cesty není složka");
    case EISDIR: return QStringLiteral("je to složka");
    case ELOOP: return QStringLiteral("je to symbolický odkaz");
    case ENAMETOOLONG: return QStringLiteral("název je příliš dlouhý");
    case EIO: return QStringLiteral("chyba vstupu nebo výstupu zařízení");
    case ENXIO: return QStringLiteral("je to roura nebo zařízení bez protějšku");
    case EMFILE:
    case ENFILE: return QStringLiteral("je otevřeno příliš mnoho souborů");
    default: return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString WriteRefusal(const QString &fileName, TReplaceRule rule)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(fileName).constData(), &st) != 0)
        return errno == ENOENT ? QString() : writeFailure(fileName, FileErrorText(errno));
    const QString kind = kindOfNonRegular(st.st_mode);
    if (!kind.isEmpty())
        return writeFailure(fileName, kind);
    if (rule == TReplaceRule::UserTarget && st.st_uid != ::geteuid())
        return writeFailure(fileName, QStringLiteral("patří jinému uživateli (%1) a program jej nepřepíše")
                                          .arg(userName(st.st_uid)));
    return QString();
}

// ---- TReplacingFile -----------------------------------------------------------------------

TReplacingFile::TReplacingFile(const QString &fileName, TReplaceRule rule) : m_fileName(fileName), m_rule(rule) {}

TReplacingFile::~TReplacingFile() { discard(); }

void TReplacingFile::discard()
{
    m_device.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_tempName.isEmpty())
        ::unlink(m_tempName.constData());
    m_tempName.clear();
}

bool TReplacingFile::fail(QString *error, const QString &reason)
{
    discard();
    return setError(error, reason);
}

bool TReplacingFile::Open(QString *error)
{
    discard();
    const QString refusal = WriteRefusal(m_fileName, m_rule);
    if (!refusal.isEmpty())
        return setError(error, refusal);
    mode_t mode = 0600;
    struct stat st {};
    if (m_rule == TReplaceRule::UserTarget && ::lstat(QFile::encodeName(m_fileName).constData(), &st) == 0)
        mode = st.st_mode & 07777; // the user's own choice for that file, shared or not
    const QString folder = QFileInfo(m_fileName).absolutePath();
    // Beside the target, so that the rename never crosses a file system; mkostemp makes it
    // new (O_EXCL) and private.
    m_tempName = QFile::encodeName(JoinPath(folder, QStringLiteral(".~tmbsave-XXXXXX")));
    m_fd = ::mkostemp(m_tempName.data(), O_CLOEXEC);
    if (m_fd < 0) {
        m_tempName.clear();
        return fail(error, writeFailure(m_fileName, FileErrorText(errno)));
    }
    if (mode != 0600 && ::fchmod(m_fd, mode) != 0)
        return fail(error, writeFailure(m_fileName, FileErrorText(errno)));
    return true;
}

QIODevice *TReplacingFile::Device()
{
    if (m_fd < 0)
        return nullptr;
    if (!m_device) {
        m_device = std::make_unique<QFile>();
        m_device->open(m_fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);
    }
    return m_device.get();
}

bool TReplacingFile::Write(const char *data, qint64 size, QString *error)
{
    if (m_fd < 0)
        return setError(error, writeFailure(m_fileName, FileErrorText(EBADF)));
    if (const int why = writeAll(m_fd, data, size))
        return fail(error, writeFailure(m_fileName, FileErrorText(why)));
    return true;
}

bool TReplacingFile::Commit(QString *error)
{
    if (m_fd < 0)
        return setError(error, writeFailure(m_fileName, FileErrorText(EBADF)));
    if (m_device) {
        if (m_device->error() != QFileDevice::NoError)
            return fail(error, writeFailure(m_fileName, m_device->errorString()));
        m_device->close();
        m_device.reset();
    }
    if (syncFailed(m_fd))
        return fail(error, writeFailure(m_fileName, FileErrorText(errno)));
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return fail(error, writeFailure(m_fileName, FileErrorText(errno)));
    // Looked at again: something may have been put under the name meanwhile. The rename
    // itself replaces the name, never writes through what stands there.
    const QString refusal = WriteRefusal(m_fileName, m_rule);
    if (!refusal.isEmpty())
        return fail(error, refusal);
    if (::rename(m_tempName.constData(), QFile::encodeName(m_fileName).constData()) != 0)
        return fail(error, writeFailure(m_fileName, FileErrorText(errno)));
    m_tempName.clear();
    // The new name on the disk too, so that a power cut does not bring back the old file.
    const int folder = ::open(QFile::encodeName(QFileInfo(m_fileName).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

bool ReplaceFile(const QByteArray &bytes, const QString &fileName, TReplaceRule rule, QString *error)
{
    TReplacingFile file(fileName, rule);
    return file.Open(error) && file.Write(bytes.constData(), bytes.size(), error) && file.Commit(error);
}

bool CreateNewFile(const QByteArray &bytes, const QString &fileName, QString *error)
{
    const QByteArray name = QFile::encodeName(fileName);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return setError(error, writeFailure(fileName, errno == EEXIST ? QStringLiteral("takový soubor již existuje")
                                                                      : FileErrorText(errno)));
    int why = writeAll(fd, bytes.constData(), bytes.size());
    if (why == 0 && syncFailed(fd))
        why = errno;
    if (::close(fd) != 0 && why == 0)
        why = errno;
    if (why != 0) {
        ::unlink(name.constData()); // made by this call alone (O_EXCL)
        return setError(error, writeFailure(fileName, FileErrorText(why)));
    }
    return true;
}

bool AppendToFile(const QByteArray &bytes, const QString &fileName, QString *error)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        const int why = errno;
        struct stat st {};
        if (::lstat(QFile::encodeName(fileName).constData(), &st) == 0 && !kindOfNonRegular(st.st_mode).isEmpty())
            return setError(error, writeFailure(fileName, kindOfNonRegular(st.st_mode)));
        return setError(error, writeFailure(fileName, FileErrorText(why)));
    }
    struct stat st {};
    QString refusal;
    if (::fstat(fd, &st) != 0)
        refusal = FileErrorText(errno);
    else if (!S_ISREG(st.st_mode))
        refusal = kindOfNonRegular(st.st_mode);
    else if (st.st_uid != ::geteuid())
        refusal = QStringLiteral("patří jinému uživateli (%1)").arg(userName(st.st_uid));
    if (!refusal.isEmpty()) {
        ::close(fd);
        return setError(error, writeFailure(fileName, refusal));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int why = writeAll(fd, bytes.constData(), bytes.size());
    if (::close(fd) != 0 && why == 0)
        why = errno;
    return why == 0 || setError(error, writeFailure(fileName, FileErrorText(why)));
}

int OpenRegularFile(const QString &fileName, QString *error)
{
    const QByteArray name = QFile::encodeName(fileName);
    struct stat st {};
    // Judged before the open, which alone may do something on a device (a modem line).
    if (fileName.isEmpty() || ::stat(name.constData(), &st) != 0) {
        setError(error, readFailure(fileName, FileErrorText(fileName.isEmpty() ? ENOENT : errno)));
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        setError(error, readFailure(fileName, kindOfNonRegular(st.st_mode)));
        return -1;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, readFailure(fileName, FileErrorText(errno)));
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        setError(error, readFailure(fileName, kindOfNonRegular(st.st_mode)));
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool ReadRegularFile(const QString &fileName, QByteArray &bytes, QString *error, qint64 limit)
{
    bytes.clear();
    const int fd = OpenRegularFile(fileName, error);
    if (fd < 0)
        return false;
    struct stat st {};
    ::fstat(fd, &st);
    if (limit >= 0 && st.st_size > limit) {
        ::close(fd);
        return setError(error, readFailure(fileName, QStringLiteral("soubor je příliš velký")));
    }
    QByteArray data;
    data.reserve(qsizetype(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int why = errno;
            ::close(fd);
            return setError(error, readFailure(fileName, FileErrorText(why)));
        }
        if (got == 0)
            break;
        data.append(buffer, got);
        if (limit >= 0 && data.size() > limit) { // grew while being read
            ::close(fd);
            return setError(error, readFailure(fileName, QStringLiteral("soubor je příliš velký")));
        }
    }
    ::close(fd);
    bytes = data.isNull() ? QByteArray("") : data;
    return true;
}

QString EscapeControlCharacters(const QString &text, const QString &keep)
{
    auto needsEscape = [&keep](char16_t u) {
        return (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0xFFFE || u == 0xFFFF) && !keep.contains(QChar(u));
    };
    qsizetype first = 0;
    while (first < text.size() && !needsEscape(text.at(first).unicode()))
        ++first;
    if (first == text.size())
        return text;
    QString out = text.left(first);
    for (qsizetype i = first; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (!needsEscape(u))
            out += text.at(i);
        else if (u < 0x100)
            out += QStringLiteral("\\x") + QString::number(uint(u), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            out += QStringLiteral("\\u") + QString::number(uint(u), 16).toUpper();
    }
    return out;
}
