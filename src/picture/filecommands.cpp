#include "picture/filecommands.h"

#include "picture/guards.h"
#include "platform/pictureloader.h"
#include "platform/picturesaver.h"

#include <new>

namespace {

void prepare(CommonDialog &dialog, const QString &filter)
{
    dialog.Filter = filter;
    dialog.Flags = CommonDialog::kHideReadOnly;
    dialog.FilterIndex = 0;
}

} // namespace

void OpenCommand(PictureFiles files) noexcept
{
    EndQuietly([&] {
        CommonDialog &dialog = files.CommonDialog1;
        prepare(dialog, kOpenFilter);
        dialog.ShowOpen();
        SaveUndo(files.PictMain, files.PictSub);
        files.PictMain.setPicture(LoadPicture(dialog.FileName));
        files.OpenedPath = dialog.FileName;
    });
}

std::optional<WriteFailure> SaveCommand(PictureFiles files) noexcept
{
    if (files.OpenedPath.isEmpty())
        return SaveAsCommand(files);
    try {
        const SaveResult saved = SavePicture(files.PictMain.image(), files.OpenedPath);
        if (saved)
            return std::nullopt;
        return WriteFailure{files.OpenedPath, saved.reason()};
    } catch (const std::bad_alloc &) {
        return WriteFailure{files.OpenedPath, QStringLiteral("not enough memory")};
    } catch (...) {
        return WriteFailure{files.OpenedPath, QStringLiteral("the file could not be written")};
    }
}

std::optional<WriteFailure> SaveAsCommand(PictureFiles files) noexcept
{
    std::optional<WriteFailure> failure;
    EndQuietly([&] {
        CommonDialog &dialog = files.CommonDialog1;
        files.PictMain.refresh();
        prepare(dialog, kSaveAsFilter);
        dialog.ShowSave();
        const Picture image = files.PictMain.image();
        const SaveResult saved = SavePicture(image, dialog.FileName);
        if (!saved)
            failure = WriteFailure{dialog.FileName, saved.reason()};
    });
    return failure;
}
