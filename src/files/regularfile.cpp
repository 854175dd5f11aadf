/*
 * Opens a file read-only, and only when it is a regular file, turning each failure into a
 * PictureFileError. On Unix the descriptor is opened without blocking so that a pipe or device
 * cannot stall the open. It is checked with fstat on that same descriptor, then set back to
 * blocking and handed to QFile, which closes it from then on. On other systems the file is checked
 * through QFileInfo first and then opened by name.
 */
#include "files/regularfile.h"

#include "files/picturefileerror.h"
#include "files/systemproblems.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Opens without blocking, looks at what the descriptor is, and only then
// lets reads block again as a regular file's do.
void openRegularFile(QFile &file, const QString &fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    if (path.isEmpty())
        throw PictureFileError(FileProblem::NoFileName);
    int fd;
    // The open is retried while a signal interrupts it.
    do {
        fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw PictureFileError(problemOfErrno(errno, FileProblem::ReadFailed));
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        // errno is saved here because close may overwrite it.
        const int code = errno;
        ::close(fd);
        throw PictureFileError(problemOfErrno(code, FileProblem::ReadFailed));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        throw PictureFileError(FileProblem::NotAFile);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // If F_GETFL fails, the descriptor stays non-blocking and opening goes on.
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // On failure QFile does not own the descriptor, so it is closed here. The code 0 makes the
    // problem be found from the error text alone.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw PictureFileError(problemOfFileDevice(file, 0, FileProblem::ReadFailed));
    }
}
#else
#include <QFileInfo>

#include <cerrno>

void openRegularFile(QFile &file, const QString &fileName)
{
    if (fileName.isEmpty())
        throw PictureFileError(FileProblem::NoFileName);
    const QFileInfo info(fileName);
    if (!info.exists())
        throw PictureFileError(FileProblem::Missing);
    if (!info.isFile())
        throw PictureFileError(FileProblem::NotAFile);
    file.setFileName(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw PictureFileError(problemOfFileDevice(file, errno, FileProblem::ReadFailed));
}
#endif
