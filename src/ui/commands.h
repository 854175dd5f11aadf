#pragma once
// The six effect commands, the toolbar's dispatch by caption, and how the
// event loop runs any command.
//
// Each command takes the undo copy before it changes anything, works in pixel
// units, and leaves the view in twips with the default pointer. The
// monochrome, sepia, invert and brightness commands go on past a failing
// step; the monochrome command's undo copy comes before its guard, and the
// vibration command has none, so a failure there leaves the command.

#include "picture/effecttable.h"
#include "picture/picture.h"

#include <QString>

#include <array>
#include <functional>

void MonoCommand(PictureBox &PictMain, UndoCopy &PictSub);
void SepiaCommand(PictureBox &PictMain, UndoCopy &PictSub);
void InvertCommand(PictureBox &PictMain, UndoCopy &PictSub);
void ShakeCommand(PictureBox &PictMain, UndoCopy &PictSub);
void BrightUpCommand(PictureBox &PictMain, UndoCopy &PictSub);
void BrightDownCommand(PictureBox &PictMain, UndoCopy &PictSub);

using EffectCommand = void (*)(PictureBox &, UndoCopy &);

// One toolbar button: a row of the table of effects and what a click runs.
struct EffectButton : EffectInfo {
    EffectCommand command;
};

// The buttons, one per row of kEffects and in its order, the toolbar's.
const std::array<EffectButton, kEffects.size()> &EffectButtons();

// The toolbar's ButtonClick: runs the first command whose caption equals the
// clicked caption character for character, case included; any other caption
// runs nothing.
void ToolbarButtonClick(const QString &caption, PictureBox &PictMain, UndoCopy &PictSub);

// Runs one command from the event loop. A failure that no command catches
// ends that command, never the program, and leaves neither the wait pointer
// nor pixel units behind. Between commands the pool of freed rasters keeps
// one block warm, not more, so an idle window holds the picture, its undo
// copy and one spare.
void RunFromEventLoop(PictureBox &PictMain, const std::function<void()> &command);
