#pragma once
// frmMain: the one main window. It owns the working picture, the undo copy,
// the remembered path and the file dialog for the whole run, lays out its
// parts (the effect toolbar, the etched rule under it, the picture view),
// builds the menus from their table and wires the commands to them; closing
// it ends the program at once, asking nothing, and so does its window being
// destroyed by another program.
//
// Its fitter (windowfitter.h) keeps it fitted to the picture and its screen.
// A picture larger than the screen shows whole, shrunk, until the View
// menu's actual size shows it 1:1 with scroll bars; each Open starts whole
// again. A picture file dropped on the window opens as the Open command
// opens the file chosen in its dialog.
//
// A picture file is read on a worker thread while the window stays alive:
// it repaints, moves and answers the desktop, the pointer shows busy, a read
// longer than a second shows how far it has come, and the old picture, the
// undo copy and the remembered path stay as they are until the read ends.
// Input given meanwhile (clicks, keys, shortcuts, a drop) is held and runs
// after the new picture is taken in, in the order given, as if the read had
// been instant (inputhold.h); after a failed read it runs on the picture
// before, once the failure's message box is closed. One read runs at a time:
// a read asked for meanwhile runs in its turn among the held input. The
// close box ends the program at once, the read abandoned with the process.
//
// The Edit menu's copy puts the working picture on the clipboard, and its
// paste opens what the clipboard holds (clipboardtransfer.h) as an Open
// does: a file with its path remembered, picture data with none, read on
// the worker in the same way, in its turn during another read. The
// picture dragged out of the view goes to other programs (dragout.h), and
// dropped back on this window does nothing.

#include "picture/picture.h"
#include "ui/effecttoolbar.h"
#include "ui/windowfitter.h"

#include <QMainWindow>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ClipboardTransfer;
class DragOut;
struct FileFailure;
using FileOutcome = std::optional<FileFailure>;

class CommonDialog;
struct PictureFiles;
class PictureBoxWidget;
class QAction;
class WindowGone;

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
    EffectToolbar *Toolbar1() const { return Toolbar1_; }
    PictureBoxWidget *pictureWidget() const { return pictureWidget_; }

    // The fitting for the picture, the view's mode, the frame and the screen
    // as they are now.
    WindowFit fit() const { return fitter_->fit(); }
    // The window's outer size in pixels, frame included, that the fitting
    // asks for: the picture box's outer size plus fixed margins, with lower
    // bounds, or what the screen's available area holds.
    QSize fittedOuterSize() const { return fitter_->fittedOuterSize(); }
    // The View menu's check item: the picture at actual size.
    QAction *actualSizeAction() const { return actualSize_; }
    // The Edit menu's paste item, enabled while the clipboard holds
    // something to paste.
    QAction *pasteAction() const { return paste_; }
    DragOut &dragOut() const { return *dragOut_; }

    // Shows the window, as fitted, centred on its screen's available area.
    void showCentred() { fitter_->showCentred(); }

    // Ends the program; by default at once, with exit code 0. Tests replace it.
    std::function<void()> endProgram;
    // Tells the user that a file could not be opened or saved; by default a
    // message box. Tests replace it.
    std::function<void(const QString &text)> showFileFailure;

    // The one way a picture comes in: open is an Open of some source (a named
    // file, the Open dialog's choice) on the window's file state. It runs now,
    // or, while a read runs or held input waits, in its turn after that, so
    // that reads never overlap; a failure it hands back is told.
    void readIn(std::function<FileOutcome(PictureFiles)> open);
    // Opens fileName as Open does once its dialog has chosen it, through
    // readIn. For the command line and a drop.
    void openPath(const QString &fileName);
    // The same for the file the program is started with, before the window
    // shows: a read that lasts longer than kShowWhileReadingAfter shows the
    // window meanwhile, centred, with the picture it had, and once the read
    // has ended the window shows afresh, fitted to the new picture, centred.
    void openAtStart(const QString &fileName);
    static constexpr std::chrono::milliseconds kShowWhileReadingAfter{1000};

    // The menu commands, as the menu runs them.
    void openFile();
    void save();
    void saveAs();
    void undo();
    void copy();
    void paste();
    void toggleActualSize();
    void showVersion();
    void quit();

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void setUpWindow();
    void buildMenus();
    void buildClientArea();
    void loadStartPicture();
    void showWhole();
    void buttonClick(QAction *button);
    PictureFiles pictureFiles();
    void showFailure(const std::optional<FileFailure> &failure);

    PictureBox PictMain_;
    UndoCopy PictSub_;
    std::unique_ptr<CommonDialog> CommonDialog1_;
    QString OpenedPath_;
    EffectToolbar *Toolbar1_ = nullptr;
    PictureBoxWidget *pictureWidget_ = nullptr;
    QAction *actualSize_ = nullptr;
    QAction *paste_ = nullptr;
    ClipboardTransfer *clipboard_ = nullptr;
    DragOut *dragOut_ = nullptr;
    std::unique_ptr<WindowFitter> fitter_;
    std::unique_ptr<WindowGone> gone_;
    bool opening_ = false;        // an Open runs
    bool atStart_ = false;        // the file the program is started with is read
};
