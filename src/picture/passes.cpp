#include "picture/passes.h"

void InvertPass(PictureBox &PictMain)
{
    const DrawMode mode = PictMain.drawMode();
    PictMain.setDrawMode(DrawMode::Invert);
    const float W = PictMain.ScaleWidth();
    const float H = PictMain.ScaleHeight();
    // The box reaches one past the last pixel each way and so covers them all.
    PictMain.fillBox(0, 0, W, H, kBlack);
    PictMain.setDrawMode(mode);
}
