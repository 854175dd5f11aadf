#include "picture/undo.h"

void SaveUndo(const PictureBox &PictMain, UndoCopy &PictSub)
{
    // The held copy's memory is reused when it is the same size; image() only
    // takes it over once nothing can fail any more.
    PictSub.picture_ = PictMain.image(std::move(PictSub.picture_));
}

void RestoreUndo(PictureBox &PictMain, const UndoCopy &PictSub)
{
    PictMain.setPicture(PictSub.picture());
}
