#pragma once
// The one-level undo copy.

#include "picture/picturebox.h"
#include "pixels/picturevalue.h"

// The undo copy, hidden from view: one picture, empty until the first copy.
class UndoCopy
{
public:
    const Picture &picture() const { return picture_; }
    void setPicture(Picture picture) { picture_ = std::move(picture); }
    bool isEmpty() const { return picture_.isEmpty(); }

private:
    friend void SaveUndo(const PictureBox &, UndoCopy &);
    friend void SaveUndoAndAssign(PictureBox &, UndoCopy &, Picture &&);
    Picture picture_;
};

// PictSub takes a copy of the persistent image of PictMain as it is now,
// effects included, dropping the picture it held. Throws std::bad_alloc when
// the copy cannot be made; PictSub then keeps its previous picture.
void SaveUndo(const PictureBox &PictMain, UndoCopy &PictSub);

// The take-in of a picture: SaveUndo and then PictMain.setPicture(picture),
// with the same results. Where picture is the only holder of its pixels (a
// picture just read), nothing is copied: PictMain takes them over, leaving
// picture empty, and PictSub takes PictMain's old image. Throws
// std::bad_alloc when memory runs out at any step, leaving PictMain, PictSub
// and picture as they were.
void SaveUndoAndAssign(PictureBox &PictMain, UndoCopy &PictSub, Picture &&picture);

// The picture held by PictSub becomes PictMain's assigned picture (before any
// copy, the empty picture: the area turns white). PictSub keeps it.
void RestoreUndo(PictureBox &PictMain, const UndoCopy &PictSub);
