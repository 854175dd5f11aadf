#include "ui/commands.h"

#include "effects/effects.h"
#include "picture/guards.h"
#include "platform/screencursor.h"

namespace {

void toPixels(PictureBox &PictMain) { PictMain.setScaleMode(ScaleMode::Pixels); }
void toTwips(PictureBox &PictMain) { PictMain.setScaleMode(ScaleMode::Twips); }
void waitPointer() { SetMousePointer(MousePointer::Hourglass); }
void defaultPointer() { SetMousePointer(MousePointer::Default); }

// Everything after the undo copy of a point command, each step under the
// go-on guard.
template <class Effect>
void pointSteps(PictureBox &PictMain, const Effect &effect)
{
    GoOnEach([&] { toPixels(PictMain); },
             waitPointer,
             [&] { PointPass(PictMain, effect); },
             [&] { PictMain.refresh(); },
             defaultPointer,
             [&] { toTwips(PictMain); });
}

template <class Effect>
void guardedPointCommand(PictureBox &PictMain, PictureHolder &PictSub, const Effect &effect)
{
    GoOn([&] { SaveUndo(PictMain, PictSub); });
    pointSteps(PictMain, effect);
}

} // namespace

void MonoCommand(PictureBox &PictMain, PictureHolder &PictSub)
{
    SaveUndo(PictMain, PictSub); // before the guard: a failure here leaves the command
    pointSteps(PictMain, MonoEffect{});
}

void SepiaCommand(PictureBox &PictMain, PictureHolder &PictSub)
{
    guardedPointCommand(PictMain, PictSub, SepiaEffect{});
}

void BrightUpCommand(PictureBox &PictMain, PictureHolder &PictSub)
{
    guardedPointCommand(PictMain, PictSub, BrightEffect{kBrighten});
}

void BrightDownCommand(PictureBox &PictMain, PictureHolder &PictSub)
{
    guardedPointCommand(PictMain, PictSub, BrightEffect{kDarken});
}

void InvertCommand(PictureBox &PictMain, PictureHolder &PictSub)
{
    // No pointer and no redraw: the box drawn through the view shows itself.
    GoOnEach([&] { toPixels(PictMain); },
             [&] { SaveUndo(PictMain, PictSub); },
             [&] { InvertPass(PictMain); },
             [&] { toTwips(PictMain); });
}

void ShakeCommand(PictureBox &PictMain, PictureHolder &PictSub)
{
    constexpr std::int32_t kDirection = 7; // sample up and to the left
    constexpr std::int32_t kDistance = 4;
    SaveUndo(PictMain, PictSub);
    waitPointer();
    toPixels(PictMain);
    const Handle P = PictMain.hDC();
    const std::int32_t W = RoundToInt32(PictMain.ScaleWidth());
    const std::int32_t H = RoundToInt32(PictMain.ScaleHeight());
    ShakeBlit(P, W, H, P, kDirection, kDistance);
    PictMain.refresh();
    toTwips(PictMain);
    defaultPointer();
}

const std::array<EffectButton, 6> &EffectButtons()
{
    static const std::array<EffectButton, 6> buttons{{
        {"mono", u"モノクロ", MonoCommand},
        {"sepi", u"セピア", SepiaCommand},
        {"han", u"反転", InvertCommand},
        {"sin", u"振動効果", ShakeCommand},
        {"up", u"揮度UP", BrightUpCommand},
        {"down", u"DOWN", BrightDownCommand},
    }};
    return buttons;
}

void ToolbarButtonClick(const QString &caption, PictureBox &PictMain, PictureHolder &PictSub)
{
    for (const EffectButton &button : EffectButtons()) {
        if (caption == QString::fromUtf16(button.caption)) {
            button.command(PictMain, PictSub);
            return;
        }
    }
}
