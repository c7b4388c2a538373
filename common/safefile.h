#pragma once
// Reading and writing files so that nothing else is touched: a symbolic link, a pipe, a
// device or another user's file standing under a name is never written through, a reader
// never blocks on a pipe, and a write is only reported done once the data is on the disk.
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class QIODevice;

// Which file may stand where a whole file is written.
enum class TReplaceRule {
    // A file of the data folder: only a regular file is replaced (whoever owns it: the
    // folder is the user's own), and the new file is private to the user (0600).
    DataFile,
    // A file the user named (an export, a saved recording, a template): only a regular file
    // of this user is replaced, and the new one keeps its permissions; a new file is private.
    UserTarget,
};

// A Czech text for an operating-system error number ("na disku není volné místo").
QString FileErrorText(int error);

// Why a whole file may not be written under the name by the rule, in Czech; empty when the
// name is free or holds a file the rule lets be replaced.
QString WriteRefusal(const QString &fileName, TReplaceRule rule);

// A file written beside its target and renamed over it only on Commit, after every byte has
// been written, flushed to the disk and the file closed without an error. Until then (and
// on any failure) the old file stays as it was and the temporary file is removed.
class TReplacingFile {
public:
    TReplacingFile(const QString &fileName, TReplaceRule rule);
    ~TReplacingFile();
    TReplacingFile(const TReplacingFile &) = delete;
    TReplacingFile &operator=(const TReplacingFile &) = delete;

    // Checks the target and makes the temporary file; false with the reason.
    bool Open(QString *error = nullptr);
    // The temporary file, unbuffered, for writers that want a device (they may seek).
    QIODevice *Device();
    // Writes every byte or fails with the reason.
    bool Write(const char *data, qint64 size, QString *error = nullptr);
    bool Commit(QString *error = nullptr);

private:
    bool fail(QString *error, const QString &reason);
    void discard();

    QString m_fileName;
    TReplaceRule m_rule;
    QByteArray m_tempName;
    int m_fd = -1;
    std::unique_ptr<class QFile> m_device;
};

// Replaces the file whole with the bytes by the rule; false with the reason, the old file kept.
bool ReplaceFile(const QByteArray &bytes, const QString &fileName, TReplaceRule rule, QString *error = nullptr);

// Writes the bytes as a new private file under a name nothing stands under yet; an existing
// file, link or anything else under the name is never replaced.
bool CreateNewFile(const QByteArray &bytes, const QString &fileName, QString *error = nullptr);

// Appends to a private file of this user, made when missing; a link, a pipe or another
// user's file under the name is refused.
bool AppendToFile(const QByteArray &bytes, const QString &fileName, QString *error = nullptr);

// Opens a regular file for reading without blocking on a pipe or a device in its place;
// links are followed. The descriptor (blocking again), or -1 with the reason.
int OpenRegularFile(const QString &fileName, QString *error = nullptr);
// Reads a regular file whole; a file above the limit (when one is given) is refused.
// False with the reason (a missing file too).
bool ReadRegularFile(const QString &fileName, QByteArray &bytes, QString *error = nullptr, qint64 limit = -1);

// Text for a log line, a terminal or a document: control characters (and the two
// non-characters XML refuses) are written as "\xHH" or "\uHHHH", so that no reader
// takes them as commands or chokes on them; those in keep stay as they are.
QString EscapeControlCharacters(const QString &text, const QString &keep = QString());
