#include "picture/undo.h"

void SaveUndo(const PictureBox &PictMain, PictureHolder &PictSub)
{
    // The held copy's memory is reused when it is the same size; image() only
    // takes it over once nothing can fail any more.
    PictSub.picture_ = PictMain.image(std::move(PictSub.picture_));
}

void RestoreUndo(PictureBox &PictMain, const PictureHolder &PictSub)
{
    PictMain.setPicture(PictSub.picture());
}
