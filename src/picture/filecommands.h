#pragma once
// The File menu's commands: Open, Save and Save As.
//
// Open and Save As end quietly at their first failing step (a dismissed
// dialog included), leaving what their earlier steps did. A write that
// fails is the one failure handed back, for the window to tell the user;
// nothing here shows anything.

#include "platform/commondialog.h"
#include "platform/picturebox.h"
#include "picture/undo.h"

#include <QString>

#include <optional>

// The state the commands work on; the main window owns all of it.
struct PictureFiles {
    PictureBox &PictMain;
    PictureHolder &PictSub;
    CommonDialog &CommonDialog1;
    QString &OpenedPath; // the file the latest successful Open loaded
};

// A picture that could not be written: the file's name and why.
struct WriteFailure {
    QString fileName;
    QString reason;
};

// The Open dialog's entries: BMP first, then JPEG.
inline const QString kOpenFilter = QStringLiteral("ビットマップ(*.bmp)|*.bmp|jpegファイル(*.jpg)|*.jpg|");
// The Save As dialog's one entry.
inline const QString kSaveAsFilter = QStringLiteral("ビットマップ(*.bmp)|*.bmp|");

// Shows the open dialog; once it is closed, takes the undo copy, loads the
// chosen file into PictMain and only then remembers its name in OpenedPath.
// A load that fails leaves PictMain and OpenedPath as they were, the undo
// copy already taken; a dismissed dialog changes nothing.
void OpenCommand(PictureFiles files) noexcept;

// Writes PictMain's image as BMP over OpenedPath; while OpenedPath is empty
// it runs Save As instead. Never throws.
std::optional<WriteFailure> SaveCommand(PictureFiles files) noexcept;

// Redraws PictMain, shows the save dialog and writes PictMain's image as BMP
// under the chosen name, exactly as typed. OpenedPath and the undo copy stay
// as they are; a dismissed dialog writes nothing.
std::optional<WriteFailure> SaveAsCommand(PictureFiles files) noexcept;
