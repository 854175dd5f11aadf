#pragma once
// The words a person reads when a picture file cannot be opened or saved,
// all of them written here, in Japanese: one polite sentence for each kind
// of FileProblem, and the whole message around it, which names the file.
// Nothing else words a file failure, and no text of the system's or of Qt's
// reaches these messages: the only Latin letters in them are the file's own
// name and the names of formats.
//
// FileFailureMessage gives two lines: 「ファイル「name」を開けませんでした。」
// (or 「…を保存できませんでした。」 for a save; for picture data pasted from
// the clipboard, which has no file name, 「クリップボードの画像を貼り付けられ
// ませんでした。」), then the sentence for the problem. The sentence for TooLarge gives the declared size, the one for
// TooManyMetadataSegments the limit, the one for NotAPicture the formats
// the program opens, in the order of the format table, so that a row added
// to it is named there at once, and the one for UnreadableVariant the
// variant and its format, never calling the file damaged.

#include "files/picturefileerror.h"

#include <QString>

// What was being done with the file when it failed; Paste: picture data
// from the clipboard read, with no file behind it.
enum class FileAction { Open, Save, Paste };

QString FileProblemSentence(const PictureFileError &error);

QString FileFailureMessage(FileAction action, const QString &fileName, const PictureFileError &error);
