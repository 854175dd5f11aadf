/*
 * Runs the effect commands: each saves an undo copy, runs its pass in pixel units and leaves the
 * box in twips. The point commands share pointSteps, where each step runs under the go-on guard.
 * EffectButtons pairs every kEffects row with its command through commandOf, and
 * ToolbarButtonClick finds a command by its caption. RunFromEventLoop puts the pointer and the
 * units back after a failure that escapes a command, then trims the pixel pool.
 */
#include "ui/commands.h"

#include "picture/guards.h"
#include "pixels/pixelbuffer.h"
#include "ui/screencursor.h"

namespace {

void setPixelScale(PictureBox &PictMain) { PictMain.setScaleMode(ScaleMode::Pixels); }
void setTwipsScale(PictureBox &PictMain) { PictMain.setScaleMode(ScaleMode::Twips); }
void waitPointer() { SetMousePointer(MousePointer::Hourglass); }
void defaultPointer() { SetMousePointer(MousePointer::Default); }

// Everything after the undo copy of a point command, each step under the
// go-on guard.
void pointSteps(PictureBox &PictMain, EffectPass pass)
{
    // The refresh and the default pointer come after the pass, so the hourglass clears and twips
    // return even when the pass fails.
    GoOnEach([&] { setPixelScale(PictMain); },
             waitPointer,
             [&] { pass(PictMain); },
             [&] { PictMain.refresh(); },
             defaultPointer,
             [&] { setTwipsScale(PictMain); });
}

void guardedPointCommand(PictureBox &PictMain, UndoCopy &PictSub, EffectPass pass)
{
    // Unlike MonoCommand, the undo copy itself runs under the guard, so a failed copy still lets
    // the pass run.
    GoOn([&] { SaveUndo(PictMain, PictSub); });
    pointSteps(PictMain, pass);
}

EffectCommand commandOf(EffectId id)
{
    switch (id) {
    case EffectId::Mono: return MonoCommand;
    case EffectId::Sepia: return SepiaCommand;
    case EffectId::Invert: return InvertCommand;
    case EffectId::Shake: return ShakeCommand;
    case EffectId::BrightUp: return BrightUpCommand;
    case EffectId::BrightDown: return BrightDownCommand;
    }
    return nullptr;
}

} // namespace

void MonoCommand(PictureBox &PictMain, UndoCopy &PictSub)
{
    SaveUndo(PictMain, PictSub); // before the guard: a failure here leaves the command
    pointSteps(PictMain, MonoPass);
}

void SepiaCommand(PictureBox &PictMain, UndoCopy &PictSub)
{
    guardedPointCommand(PictMain, PictSub, SepiaPass);
}

void BrightUpCommand(PictureBox &PictMain, UndoCopy &PictSub)
{
    guardedPointCommand(PictMain, PictSub, BrightUpPass);
}

void BrightDownCommand(PictureBox &PictMain, UndoCopy &PictSub)
{
    guardedPointCommand(PictMain, PictSub, BrightDownPass);
}

void InvertCommand(PictureBox &PictMain, UndoCopy &PictSub)
{
    // No pointer and no redraw: the box drawn through the view shows itself.
    GoOnEach([&] { setPixelScale(PictMain); },
             [&] { SaveUndo(PictMain, PictSub); },
             [&] { InvertPass(PictMain); },
             [&] { setTwipsScale(PictMain); });
}

void ShakeCommand(PictureBox &PictMain, UndoCopy &PictSub)
{
    // No guard here: a throw from any step skips the steps after it and reaches RunFromEventLoop,
    // which puts back the default pointer and twips.
    SaveUndo(PictMain, PictSub);
    waitPointer();
    setPixelScale(PictMain);
    ShakePass(PictMain);
    PictMain.refresh();
    setTwipsScale(PictMain);
    defaultPointer();
}

const std::array<EffectButton, kEffects.size()> &EffectButtons()
{
    // Built once, on the first call, and kept for the rest of the program.
    static const std::array<EffectButton, kEffects.size()> buttons = [] {
        std::array<EffectButton, kEffects.size()> out{};
        for (std::size_t i = 0; i < kEffects.size(); ++i)
            out[i] = {kEffects[i], commandOf(kEffects[i].id)};
        return out;
    }();
    return buttons;
}

void ToolbarButtonClick(const QString &caption, PictureBox &PictMain, UndoCopy &PictSub)
{
    for (const EffectButton &button : EffectButtons()) {
        if (caption == QString::fromUtf16(button.caption)) {
            button.command(PictMain, PictSub);
            return;
        }
    }
}

void RunFromEventLoop(PictureBox &PictMain, const std::function<void()> &command)
{
    try {
        command();
    } catch (...) {
        defaultPointer();
        setTwipsScale(PictMain);
    }
    // Runs after a finished command and after a failed one alike.
    TrimPixelPool(1);
}
