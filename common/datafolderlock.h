#pragma once
#include <QString>

// One logger per data folder: the holder keeps an exclusive lock on a file in the folder
// for as long as it lives, with its process number and program name written in the file
// so that a second logger can say who holds the folder.
class TDataFolderLock {
public:
    TDataFolderLock() = default;
    ~TDataFolderLock();
    TDataFolderLock(const TDataFolderLock &) = delete;
    TDataFolderLock &operator=(const TDataFolderLock &) = delete;

    // Takes the lock on the folder. False with the message (Czech, naming the folder and
    // the reason) when another process holds it or when the lock cannot be taken: the
    // lock file is a link, a folder, anything but a regular file, or another user's file.
    // A read-only folder without a lock file is not locked, and that is no failure:
    // nobody can write there anyway.
    bool Acquire(const QString &folder, QString *error = nullptr);
    void Release();
    bool Held() const { return m_fd >= 0; }

    static QString LockFileName(const QString &folder);

private:
    int m_fd = -1;
    QString m_folder;
};
