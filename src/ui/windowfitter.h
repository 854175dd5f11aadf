#pragma once
// Keeps a main window fitted to the picture its view shows and to its
// screen (windowfit.h, with WindowFitRules' margins and minimums).
//
// The window fits whenever the picture's size may have changed, before the
// next frame is painted: when the view takes a newly sized picture, when the
// window shows, moves or is first exposed (which tells its frame), and again
// when it moves to another screen or that screen's available area changes;
// its frame then lies on the screen, its top-left corner kept where it can
// be. Timer1 only catches what changes outside the program (a window
// manager's frame), once a second, so an idle window sleeps.
//
// It fits the view's outer size and the window's fixed size, and moves the
// window no further than its frame must go; it decides nothing about the
// view's mode, which it reads from the view.

#include "ui/windowfit.h"

#include <QObject>
#include <QTimer>

class PictureBoxWidget;
class QMainWindow;
class QScreen;

class WindowFitter : public QObject
{
    Q_OBJECT

public:
    // Fits window around view, which stands in window's client area, now and
    // from then on. Both must outlive the fitter.
    WindowFitter(QMainWindow &window, PictureBoxWidget &view);

    // The fitting for the picture, the view's mode, the frame and the screen
    // as they are now.
    WindowFit fit() const;
    // The window's outer size in pixels, frame included, that the fitting
    // asks for.
    QSize fittedOuterSize() const;

    // Sizes the view and the window as fitted. A frame that changes its size
    // keeps its top-left corner where it still lies on the screen, and moves
    // just enough otherwise.
    void fitToPicture();
    // Shows the window, as fitted, centred on its screen's available area.
    void showCentred();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitToScreen();
    void watchScreens();
    void watchScreen(QScreen *screen);
    QSize frameDecoration() const;
    QRect availableArea() const;

    QMainWindow &window_;
    PictureBoxWidget &view_;
    QTimer Timer1_;
    bool placeAnyway_ = false; // the next fitting places the frame, whatever its size
    bool watchingScreens_ = false;
    bool frameKnown_ = false;  // the window has been on the screen, with its frame
    QMetaObject::Connection screenArea_;
};
