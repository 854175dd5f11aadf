#pragma once
// The File menu's commands: Open, Save and Save As; and the opening of
// picture data that has no file behind it, such as a pasted picture.
//
// A dismissed dialog ends its command quietly. Once a file is named, a file
// that cannot be read or written is handed back as a FileFailure, for the
// window to tell the user; nothing here shows anything, and a failed Open
// or save changes neither the picture, the undo copy nor the remembered path.

#include "picture/undo.h"
#include "picture/commondialog.h"
#include "picture/picturebox.h"
#include "files/filefailurewording.h"
#include "files/pictureloader.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// An Open's two steps once its file is named. read reads and decodes the
// file and touches nothing else, so that it may run on any thread; it tells
// how far it has come through the progress it is given, which may be empty.
// takeIn then takes the undo copy, assigns the picture to PictMain and
// remembers the path, on the thread that runs the command.
struct OpenSteps {
    std::function<void(const ReadProgress &progress)> read;
    std::function<void()> takeIn;
};

// The state the commands work on; the main window owns all of it.
struct PictureFiles {
    PictureBox &PictMain;
    UndoCopy &PictSub;
    CommonDialog &CommonDialog1;
    QString &OpenedPath; // the file the latest successful Open loaded
    // Runs an Open's steps, after any dialog has closed: read once, wherever
    // it likes, and once read has returned, takeIn on the calling thread; a
    // failing read leaves it by the read's own exception, rethrown on the
    // calling thread, and takeIn does not run. What shows meanwhile (the
    // window's wait pointer) is its to choose. Empty: both run here in turn.
    std::function<void(const OpenSteps &steps)> whileOpening = {};
};

// A picture file that could not be opened or saved: which, and why. The
// words for it are FileFailureMessage's (filefailurewording.h).
struct FileFailure {
    using Action = FileAction;
    Action action;
    QString fileName;
    PictureFileError error; // its problem, and the size of a picture too large
};
// No value: the command ran to its end, or its dialog was dismissed.
using FileOutcome = std::optional<FileFailure>;

// The Open dialog's entries, made from the table of pictureformats.h: BMP
// first, then JPEG, the two it has always offered with their descriptions
// as they were; then every picture the program opens in one entry; then one
// entry for each further format. Patterns match in any letter case.
extern const QString kOpenFilter;
// The Save As dialog's one entry.
inline const QString kSaveAsFilter = QStringLiteral("ビットマップ(*.bmp)|*.bmp|");

// Shows the open dialog and opens the chosen file as OpenFile does.
FileOutcome OpenCommand(PictureFiles files) noexcept;

// Opens fileName: reads it, and only once it is read takes the undo copy,
// assigns the picture to PictMain and remembers fileName in OpenedPath;
// until then none of the three changes, wherever whileOpening runs the read.
// A vibration pass running underneath ends without its final copy, so that
// it cannot paint the old picture over the new one.
FileOutcome OpenFile(PictureFiles files, const QString &fileName) noexcept;

// Opens bytes, picture data with no file behind it (a pasted picture), as
// OpenFile opens a file, through the same loader and whileOpening, but
// clears OpenedPath, so that a later Save runs Save As. A failure is told as
// a Paste, without a file name.
FileOutcome OpenData(PictureFiles files, const QByteArray &bytes) noexcept;

// Writes PictMain's image as BMP over OpenedPath; while OpenedPath is empty
// it runs Save As instead.
FileOutcome SaveCommand(PictureFiles files) noexcept;

// Redraws PictMain, shows the save dialog and writes PictMain's image as BMP
// under the chosen name, exactly as typed. OpenedPath and the undo copy stay
// as they are.
FileOutcome SaveAsCommand(PictureFiles files) noexcept;
