#include "files/regularfile.h"

#include "files/picturefileerror.h"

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
        throw PictureFileError("no file name");
    int fd;
    do {
        fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw PictureFileError(qt_error_string(errno).toStdString());
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw PictureFileError("not a regular file");
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw PictureFileError(file.errorString().toStdString());
    }
}
#else
#include <QFileInfo>

void openRegularFile(QFile &file, const QString &fileName)
{
    if (!QFileInfo(fileName).isFile())
        throw PictureFileError("not a regular file");
    file.setFileName(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw PictureFileError(file.errorString().toStdString());
}
#endif
