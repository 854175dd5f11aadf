#pragma once
// frmMain: the one main window. It owns the working picture, the undo copy,
// the remembered path, the file dialog and the fitting timer for the whole
// run; closing it ends the program at once, asking nothing.
//
// The window fits itself to the picture whenever the picture's size may have
// changed, before the next frame is painted; its timer only catches what
// changes outside the program (a window manager's frame), once a second, so
// an idle window sleeps. A picture file dropped on the window opens as the
// Open command opens the file chosen in its dialog.

#include "picture/picture.h"
#include "ui/imagelist.h"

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
class QToolBar;
class QAction;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    PictureBox &PictMain() { return PictMain_; }
    PictureHolder &PictSub() { return PictSub_; }
    CommonDialog &CommonDialog1() { return *CommonDialog1_; }
    const QString &OpenedPath() const { return OpenedPath_; }
    QToolBar *Toolbar1() const { return Toolbar1_; }
    PictureBoxWidget *pictureWidget() const { return pictureWidget_; }

    // The window's outer size in pixels that the fitting asks for: the
    // picture box's outer size plus fixed margins, with lower bounds.
    QSize fittedOuterSize() const;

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
    void showVersion();
    void quit();

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool event(QEvent *event) override;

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
    void buttonClick(QAction *button);
    PictureFiles files();
    void tell(const std::optional<FileFailure> &failure);
    template <class Command>
    void runFromEventLoop(Command &&command);

    PictureBox PictMain_;
    PictureHolder PictSub_;
    std::unique_ptr<CommonDialog> CommonDialog1_;
    QString OpenedPath_;
    QTimer Timer1_;
    ImageList ImageList1_;
    QToolBar *Toolbar1_ = nullptr;
    QWidget *rule_ = nullptr;
    PictureBoxWidget *pictureWidget_ = nullptr;
};
