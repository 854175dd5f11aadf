#include "ui/main_window.h"

#include "files/pictureloader.h"
#include "picture/commondialog.h"
#include "picture/filecommands.h"
#include "pixels/twips.h"
#include "ui/about_window.h"
#include "ui/backgroundread.h"
#include "ui/clipboardtransfer.h"
#include "ui/commands.h"
#include "ui/dragout.h"
#include "ui/etchedrule.h"
#include "ui/filedialogpresenter.h"
#include "ui/inputhold.h"
#include "ui/readindicator.h"
#include "ui/screencursor.h"
#include "ui/windowgone.h"
#include "ui/picturemimedata.h"
#include "view/pictureboxwidget.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Geometry of the window, in twips.
constexpr int kClientWidthTwips = 5385;
constexpr int kClientHeightTwips = 4560;
constexpr int kRuleTopTwips = 660;      // Line1; Line2 lies one pixel below
constexpr int kRuleLengthTwips = 11880;
constexpr int kPictureLeftTwips = 240;
constexpr int kPictureTopTwips = 750;

// The client area: keeps the toolbar across its whole width, at the top.
class ClientArea : public QWidget
{
public:
    using QWidget::QWidget;
    QToolBar *toolbar = nullptr;

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (toolbar)
            toolbar->setFixedWidth(width());
    }
};

// The first local file among what is being dragged, if any.
std::optional<QString> droppedFile(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return std::nullopt;
}

} // namespace

MainWindow::MainWindow() : CommonDialog1_(std::make_unique<CommonDialog>())
{
    setUpWindow();
    buildMenus();
    buildClientArea();
    loadStartPicture();
    // A picture that an Open assigns shows whole, fitted before the view
    // first shows it.
    fitter_ = std::make_unique<WindowFitter>(*this, *pictureWidget_);
    connect(pictureWidget_, &PictureBoxWidget::pictureAssigned, this, [this] {
        if (opening_)
            showWhole();
    });
    gone_ = std::make_unique<WindowGone>(*this, [this] { endProgram(); });
    clipboard_ = new ClipboardTransfer(paste_, this);
    dragOut_ = new DragOut(this);
    connect(pictureWidget_, &PictureBoxWidget::dragRequested, this, [this] {
        RunFromEventLoop(PictMain_, [&] { dragOut_->start(pictureWidget_, PictMain_.image(), OpenedPath_); });
    });
}

MainWindow::~MainWindow() = default;

// Title, frame, icon, what ending and failures do, the file dialog, and the
// window's first size before any picture.
void MainWindow::setUpWindow()
{
    setWindowTitle(QStringLiteral("Lumivex"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    QIcon icon;
    for (const char *size : {"16", "32", "48", "64", "128", "256"})
        icon.addFile(QStringLiteral(":/icons/lumivex-%1.png").arg(QLatin1String(size)));
    setWindowIcon(icon);
    setAcceptDrops(true);

    endProgram = [] {
        std::fflush(nullptr);
        std::_Exit(0);
    };
    showFileFailure = [this](const QString &text) {
        QMessageBox::warning(this, QStringLiteral("Lumivex"), text);
    };
    CommonDialog1_->setPresenter(FileDialogPresenter(this));
    resize(TwipsToPixels(kClientWidthTwips), TwipsToPixels(kClientHeightTwips) + menuBar()->sizeHint().height());
}

void MainWindow::buildMenus()
{
    struct Item {
        QMenu *menu;
        const char16_t *caption;
        QKeyCombination shortcut;
        void (MainWindow::*run)();
        QAction **checkItem = nullptr; // a check item, kept there
        QAction **kept = nullptr;      // a plain item, kept there
    };
    QMenu *file = menuBar()->addMenu(QString::fromUtf16(u"ファイル (&F)"));
    QMenu *edit = menuBar()->addMenu(QString::fromUtf16(u"編集(&V)"));
    QMenu *view = menuBar()->addMenu(QString::fromUtf16(u"表示(&D)"));
    QMenu *help = menuBar()->addMenu(QString::fromUtf16(u"ヘルプ(&H)"));
    // The captions keep their ordinary and ideographic spaces.
    const Item items[] = {
        {file, u"開く   　　　　         ", Qt::CTRL | Qt::Key_O, &MainWindow::openFile},
        {file, u"上書き保存　　　　", Qt::CTRL | Qt::Key_S, &MainWindow::save},
        {file, u"名前を付けて保存", Qt::CTRL | Qt::Key_E, &MainWindow::saveAs},
        {file, nullptr, {}, nullptr},
        {file, u"終了", Qt::CTRL | Qt::Key_Q, &MainWindow::quit},
        {edit, u"元に戻す", Qt::CTRL | Qt::Key_Z, &MainWindow::undo},
        {edit, nullptr, {}, nullptr},
        {edit, u"コピー", Qt::CTRL | Qt::Key_C, &MainWindow::copy},
        {edit, u"貼り付け", Qt::CTRL | Qt::Key_V, &MainWindow::paste, nullptr, &paste_},
        {view, u"実際のサイズ", Qt::CTRL | Qt::Key_0, &MainWindow::toggleActualSize, &actualSize_},
        {help, u"バージョン情報 ", Qt::CTRL | Qt::Key_A, &MainWindow::showVersion},
    };
    for (const Item &item : items) {
        if (!item.caption) {
            item.menu->addSeparator();
            continue;
        }
        QAction *action = item.menu->addAction(QString::fromUtf16(item.caption));
        action->setShortcut(QKeySequence(item.shortcut));
        if (item.checkItem) {
            action->setCheckable(true);
            *item.checkItem = action;
        }
        if (item.kept)
            *item.kept = action;
        connect(action, &QAction::triggered, this, item.run);
    }
}

// The toolbar, the etched rule under it and the picture view, in place.
void MainWindow::buildClientArea()
{
    auto *client = new ClientArea(this);
    setCentralWidget(client);
    Toolbar1_ = new EffectToolbar(client);
    client->toolbar = Toolbar1_;
    connect(Toolbar1_, &QToolBar::actionTriggered, this, &MainWindow::buttonClick);
    auto *rule = new EtchedRule(client);
    pictureWidget_ = new PictureBoxWidget(PictMain_, client);

    const int ruleTop = TwipsToPixels(kRuleTopTwips);
    Toolbar1_->move(0, 0);
    Toolbar1_->setFixedHeight(std::min(Toolbar1_->sizeHint().height(), ruleTop));
    rule->setGeometry(0, ruleTop, TwipsToPixels(kRuleLengthTwips) + 1, 2);
    pictureWidget_->move(TwipsToPixels(kPictureLeftTwips), TwipsToPixels(kPictureTopTwips));
}

void MainWindow::loadStartPicture()
{
    QFile start(QStringLiteral(":/pictures/start.png"));
    if (start.open(QIODevice::ReadOnly))
        PictMain_.setPicture(ReadPicture(start));
}

// Back to the whole picture, fitted, the keyboard focus leaving the view
// for the first toolbar button.
void MainWindow::showWhole()
{
    if (!actualSize_->isChecked())
        return;
    actualSize_->setChecked(false);
    toggleActualSize();
}

// The picture 1:1 with scroll bars, from its top-left corner, or whole;
// where it scrolls, the view takes the keyboard focus, so that the arrow
// and page keys scroll it at once.
void MainWindow::toggleActualSize()
{
    const bool hadFocus = pictureWidget_->hasFocus();
    pictureWidget_->setActualSize(actualSize_->isChecked());
    fitter_->fitToPicture();
    if (pictureWidget_->focusPolicy() != Qt::NoFocus)
        pictureWidget_->setFocus();
    else if (hadFocus)
        Toolbar1_->focusFirstButton();
}

void MainWindow::buttonClick(QAction *button)
{
    RunFromEventLoop(PictMain_, [&] { ToolbarButtonClick(button->text(), PictMain_, PictSub_); });
}

// The File commands' state. An Open's file is read on a worker, the window
// alive meanwhile: the wait pointer shows, a long read shows how far it has
// come, and the user's input is held until the read has ended and the picture
// is taken in, on this thread.
PictureFiles MainWindow::pictureFiles()
{
    return {PictMain_, PictSub_, *CommonDialog1_, OpenedPath_, [this](const OpenSteps &steps) {
                const WaitPointer wait;
                {
                    const InputHold hold;
                    ReadIndicator indicator(centralWidget(), pictureWidget_->pos());
                    RunInBackground(steps.read, [&](std::chrono::milliseconds elapsed, std::optional<double> done) {
                        if (atStart_ && !isVisible() && elapsed >= kShowWhileReadingAfter)
                            showCentred();
                        indicator.update(elapsed, done);
                    });
                }
                steps.takeIn();
            }};
}

// The one place where a file that could not be opened or saved is told;
// before the window shows (a file from the command line), once it shows.
void MainWindow::showFailure(const std::optional<FileFailure> &failure)
{
    if (!failure)
        return;
    const QString message = FileFailureMessage(failure->action, failure->fileName, failure->error);
    if (isVisible())
        showFileFailure(message);
    else
        QTimer::singleShot(0, this, [this, message] { showFileFailure(message); });
}

void MainWindow::readIn(std::function<FileOutcome(PictureFiles)> open)
{
    InputHold::inTurn(this, [this, open = std::move(open)] {
        const QScopedValueRollback<bool> opening(opening_, true);
        RunFromEventLoop(PictMain_, [&] { showFailure(open(pictureFiles())); });
    });
}

void MainWindow::openPath(const QString &fileName)
{
    readIn([fileName](PictureFiles files) { return OpenFile(files, fileName); });
}

// A window shown during the read showed the start picture; it shows again,
// as a window first shows, fitted to the picture it now has and centred.
void MainWindow::openAtStart(const QString &fileName)
{
    {
        const QScopedValueRollback<bool> atStart(atStart_, true);
        openPath(fileName);
    }
    if (isVisible()) {
        hide();
        showCentred();
    }
}

void MainWindow::openFile()
{
    readIn(OpenCommand);
}

void MainWindow::save()
{
    RunFromEventLoop(PictMain_, [&] { showFailure(SaveCommand(pictureFiles())); });
}

void MainWindow::saveAs()
{
    RunFromEventLoop(PictMain_, [&] { showFailure(SaveAsCommand(pictureFiles())); });
}

void MainWindow::undo()
{
    RunFromEventLoop(PictMain_, [&] { RestoreUndo(PictMain_, PictSub_); });
}

// The working picture, full size with its effects, as the clipboard's; the
// picture is encoded only when a program asks for it (picturemimedata.h).
void MainWindow::copy()
{
    RunFromEventLoop(PictMain_,
                     [&] { QGuiApplication::clipboard()->setMimeData(new PictureMimeData(PictMain_.image())); });
}

// What the clipboard holds now opens as an Open opens: a copied file by its
// path, picture data through the same reader, in its turn among any held input.
void MainWindow::paste()
{
    const PasteSource source = ClipboardTransfer::clipboardSource();
    if (!source.file.isEmpty())
        openPath(source.file);
    else if (!source.isEmpty())
        readIn([data = source.data](PictureFiles files) { return OpenData(files, data); });
}

void MainWindow::showVersion()
{
    ShowAboutWindow();
}

void MainWindow::quit()
{
    close();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    dragOut_->removeFiles();
    endProgram();
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (DragOut::isOwnDrag(event->mimeData()))
        return;
    if (droppedFile(event->mimeData()))
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    if (DragOut::isOwnDrag(event->mimeData()))
        return;
    const std::optional<QString> file = droppedFile(event->mimeData());
    if (!file)
        return;
    event->acceptProposedAction();
    openPath(*file);
}
