#pragma once
// Opening a picture file so that no other kind of file can hold up or
// mislead the loader.
//
// openRegularFile opens fileName read-only into file, and only when it is a
// regular file: a named pipe, a folder or a device fails at once, without
// blocking (a named pipe with no writer would otherwise wait for one).
// Throws PictureFileError naming the problem when there is no name, or the
// file is missing, may not be read, has too long a name or is no regular
// file, as the system answers (systemproblems.h).

#include <QString>

class QFile;

void openRegularFile(QFile &file, const QString &fileName);
