#pragma once
// The one-level undo copy.

#include "picture/picturebox.h"
#include "pixels/picturevalue.h"

// The hidden holder of the undo copy: one picture, empty until the first copy.
class PictureHolder
{
public:
    const Picture &picture() const { return picture_; }
    void setPicture(Picture picture) { picture_ = std::move(picture); }
    bool isEmpty() const { return picture_.isEmpty(); }

private:
    friend void SaveUndo(const PictureBox &, PictureHolder &);
    Picture picture_;
};

// PictSub takes a copy of the persistent image of PictMain as it is now,
// effects included, dropping the picture it held. Throws std::bad_alloc when
// the copy cannot be made; PictSub then keeps its previous picture.
void SaveUndo(const PictureBox &PictMain, PictureHolder &PictSub);

// The picture held by PictSub becomes PictMain's assigned picture (before any
// copy, the empty picture: the area turns white). PictSub keeps it.
void RestoreUndo(PictureBox &PictMain, const PictureHolder &PictSub);
