#include "picture/passes.h"

#include "effects/bright.h"
#include "effects/mono.h"
#include "effects/sepia.h"
#include "effects/shake.h"

void MonoPass(PictureBox &PictMain)
{
    PointPass(PictMain, MonoEffect{});
}

void SepiaPass(PictureBox &PictMain)
{
    PointPass(PictMain, SepiaEffect{});
}

void BrightUpPass(PictureBox &PictMain)
{
    PointPass(PictMain, BrightEffect{kBrighten});
}

void BrightDownPass(PictureBox &PictMain)
{
    PointPass(PictMain, BrightEffect{kDarken});
}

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

void ShakePass(PictureBox &PictMain)
{
    constexpr std::int32_t kDirection = 7; // sample up and to the left
    constexpr std::int32_t kDistance = 4;
    const Handle P = PictMain.hDC();
    const std::int32_t W = RoundToInt32(PictMain.ScaleWidth());
    const std::int32_t H = RoundToInt32(PictMain.ScaleHeight());
    ShakeBlit(P, W, H, P, kDirection, kDistance);
}
