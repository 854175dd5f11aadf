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
    // The copy is made before the box changes and kept only once it has, so
    // that a failure anywhere leaves both as they were.
    Picture before = PictMain.image();
    PictMain.setPicture(picture);
    PictSub.picture_ = std::move(before);
}

void RestoreUndo(PictureBox &PictMain, const UndoCopy &PictSub)
{
    PictMain.setPicture(PictSub.picture());
}
