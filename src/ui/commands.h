#pragma once
// The six effect commands and the toolbar's dispatch by caption.
//
// Each command takes the undo copy before it changes anything, works in pixel
// units, and leaves the view in twips with the default pointer. The
// monochrome, sepia, invert and brightness commands go on past a failing
// step; the monochrome command's undo copy comes before its guard, and the
// vibration command has none, so a failure there leaves the command.

#include "picture/picture.h"

#include <QString>

#include <array>

void MonoCommand(PictureBox &PictMain, PictureHolder &PictSub);
void SepiaCommand(PictureBox &PictMain, PictureHolder &PictSub);
void InvertCommand(PictureBox &PictMain, PictureHolder &PictSub);
void ShakeCommand(PictureBox &PictMain, PictureHolder &PictSub);
void BrightUpCommand(PictureBox &PictMain, PictureHolder &PictSub);
void BrightDownCommand(PictureBox &PictMain, PictureHolder &PictSub);

using EffectCommand = void (*)(PictureBox &, PictureHolder &);

// One toolbar button: its key (also its image's key), its caption and what a
// click runs.
struct EffectButton {
    const char *key;
    const char16_t *caption;
    EffectCommand command;
};

// The buttons in toolbar order: vibration comes before the brightness pair.
const std::array<EffectButton, 6> &EffectButtons();

// The toolbar's ButtonClick: runs the first command whose caption equals the
// clicked caption character for character, case included; any other caption
// runs nothing.
void ToolbarButtonClick(const QString &caption, PictureBox &PictMain, PictureHolder &PictSub);
