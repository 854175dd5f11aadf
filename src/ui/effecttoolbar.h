#pragma once
// Toolbar1: the effect buttons, one per row of the table of effects and in
// its order, between two separators. Each shows its image from ImageList1
// (imagelist.h) above its caption, in a compact Japanese face, so that both
// fit above the etched rule under the toolbar; each action is named by its
// effect's key. The toolbar neither moves nor floats.
//
// Toolbar buttons take no focus by default; here Tab reaches each of them,
// each is named by its caption for assistive technology, and Space, Enter
// and Return press it. A pressed button triggers its action, which the
// toolbar reports as QToolBar::actionTriggered; it runs nothing itself.

#include "ui/imagelist.h"

#include <QToolBar>

class EffectToolbar : public QToolBar
{
    Q_OBJECT

public:
    explicit EffectToolbar(QWidget *parent = nullptr);

    // Gives the keyboard focus to the first button.
    void focusFirstButton();

private:
    void addButtons();
    void makeButtonsKeyboardReachable();

    ImageList ImageList1_;
};
