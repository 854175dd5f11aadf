#pragma once
// frmMain: the one main window. It owns the working picture, the undo copy,
// the remembered path, the file dialog and the fitting timer for the whole
// run; closing it ends the program at once, asking nothing.

#include "ui/imagelist.h"
#include "picture/picture.h"

#include <QMainWindow>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class CommonDialog;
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
    // Tells the user that a save failed; by default a message box. Tests
    // replace it.
    std::function<void(const QString &text)> showWriteFailure;

    // The menu commands, as the menu runs them.
    void openFile();
    void save();
    void saveAs();
    void undo();
    void showVersion();
    void quit();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    void buildImageList();
    void buildToolbar();
    void layoutControls();
    void fitToPicture(); // each tick of Timer1
    void buttonClick(QAction *button);
    PictureFiles files();
    void reportWriteFailure(const QString &fileName, const QString &reason);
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
