#include "picture/undo.h"

void SaveUndo(const PictureBox &PictMain, UndoCopy &PictSub)
{
    // The held copy's memory is reused when it is the same size; image() only
    // takes it over once nothing can fail any more.
    PictSub.picture_ = PictMain.image(std::move(PictSub.picture_));
}

void SaveUndoAndAssign(PictureBox &PictMain, UndoCopy &PictSub, Picture &&picture)
{
    if (std::optional<Picture> old = PictMain.exchange(std::move(picture))) {
        PictSub.picture_ = std::move(*old);
        return;
    }
    SaveUndo(PictMain, PictSub);
    PictMain.setPicture(picture);
}

void RestoreUndo(PictureBox &PictMain, const UndoCopy &PictSub)
{
    PictMain.setPicture(PictSub.picture());
}
