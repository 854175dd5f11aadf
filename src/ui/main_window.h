#pragma once
// frmMain: the one main window. It owns the working picture, the undo copy,
// the remembered path, the file dialog and the fitting timer for the whole
// run; closing it ends the program at once, asking nothing.
//
// The window fits itself to the picture and its screen (windowfit.h)
// whenever the picture's size may have changed, before the next frame is
// painted, and again when it moves to another screen or that screen's
// available area changes; its frame then lies on the screen, its top-left
// corner kept where it can be. Its timer only catches what changes outside
// the program (a window manager's frame), once a second, so an idle window
// sleeps. A picture larger than the screen shows whole, shrunk, until the
// View menu's actual size shows it 1:1 with scroll bars; each Open starts
// whole again. A picture file dropped on the window opens as the Open
// command opens the file chosen in its dialog.

#include "picture/picture.h"
#include "ui/imagelist.h"
#include "ui/windowfit.h"

#include <QMainWindow>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class CommonDialog;
struct FileFailure;
struct PictureFiles;
class PictureBoxWidget;
class QAction;
class QScreen;
class QToolBar;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    PictureBox &PictMain() { return PictMain_; }
    UndoCopy &PictSub() { return PictSub_; }
    CommonDialog &CommonDialog1() { return *CommonDialog1_; }
    const QString &OpenedPath() const { return OpenedPath_; }
    QToolBar *Toolbar1() const { return Toolbar1_; }
    PictureBoxWidget *pictureWidget() const { return pictureWidget_; }

    // The fitting for the picture, the view's mode, the frame and the screen
    // as they are now.
    WindowFit fit() const;
    // The window's outer size in pixels, frame included, that the fitting
    // asks for: the picture box's outer size plus fixed margins, with lower
    // bounds, or what the screen's available area holds.
    QSize fittedOuterSize() const;
    // The View menu's check item: the picture at actual size.
    QAction *actualSizeAction() const { return actualSize_; }

    // Shows the window, as fitted, centred on its screen's available area.
    void showCentred();

    // Ends the program; by default at once, with exit code 0. Tests replace it.
    std::function<void()> endProgram;
    // Tells the user that a file could not be opened or saved; by default a
    // message box. Tests replace it.
    std::function<void(const QString &text)> showFileFailure;

    // Opens fileName as Open does once its dialog has chosen it; a file that
    // cannot be opened is told. For the command line and a drop.
    void openPath(const QString &fileName);

    // The menu commands, as the menu runs them.
    void openFile();
    void save();
    void saveAs();
    void undo();
    void toggleActualSize();
    void showVersion();
    void quit();

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUpWindow();
    void buildMenus();
    void buildImageList();
    void buildClientArea();
    void buildToolbar();
    void makeButtonsKeyboardReachable();
    void layoutControls();
    void loadStartPicture();
    void startFitting();
    void fitToPicture();
    void fitToScreen();
    void watchScreen(QScreen *screen);
    QSize frameDecoration() const;
    QRect availableArea() const;
    void showWhole();
    void buttonClick(QAction *button);
    PictureFiles files();
    void tell(const std::optional<FileFailure> &failure);
    template <class Command>
    void runFromEventLoop(Command &&command);

    PictureBox PictMain_;
    UndoCopy PictSub_;
    std::unique_ptr<CommonDialog> CommonDialog1_;
    QString OpenedPath_;
    QTimer Timer1_;
    ImageList ImageList1_;
    QToolBar *Toolbar1_ = nullptr;
    QWidget *rule_ = nullptr;
    PictureBoxWidget *pictureWidget_ = nullptr;
    QAction *actualSize_ = nullptr;
    bool opening_ = false;      // an Open runs
    bool placeAnyway_ = false;  // the next fitting places the frame, whatever its size
    bool watchingScreens_ = false;
    bool frameKnown_ = false;   // the window has been on the screen, with its frame
    QMetaObject::Connection screenArea_;
};
