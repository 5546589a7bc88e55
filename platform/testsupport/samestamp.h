#pragma once
// A file written over from outside the way a copy tool with "keep the time"
// does it: in place (the same inode), the same size, and its old time stamp
// put back. Only its status-change time tells; the clock is let tick first,
// so the file is changed later than when the program last read it.
#include <QByteArray>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

namespace kv::test {

inline void OverwriteKeepingSizeAndTime(const QString &path, const QByteArray &bytes)
{
    struct stat before{};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0) << path.toStdString();
    ASSERT_EQ(qint64(before.st_size), bytes.size()) << "the new bytes must have the old size";
    for (int attempt = 0; attempt < 200; ++attempt) {
        QThread::msleep(5);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << path.toStdString();
        ASSERT_EQ(f.write(bytes), bytes.size());
        f.close();
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        struct stat after{};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
        ASSERT_EQ(after.st_ino, before.st_ino);
        ASSERT_EQ(after.st_size, before.st_size);
        ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        if (after.st_ctim.tv_sec != before.st_ctim.tv_sec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec)
            return;
    }
    FAIL() << "the clock never ticked";
}

} // namespace kv::test
