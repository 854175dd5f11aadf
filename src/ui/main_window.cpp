#include "ui/main_window.h"

#include "picture/effecttable.h"
#include "picture/filecommands.h"
#include "picture/commondialog.h"
#include "ui/filedialogpresenter.h"
#include "view/pictureboxwidget.h"
#include "files/pictureloader.h"
#include "pixels/pixelbuffer.h"
#include "ui/screencursor.h"
#include "ui/about_window.h"
#include "ui/commands.h"
#include "ui/etchedrule.h"
#include "ui/imagelist.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Geometry of the window, in twips (15 to the pixel at 96 dots per inch).
constexpr int kClientWidthTwips = 5385;
constexpr int kClientHeightTwips = 4560;
constexpr int kRuleTopTwips = 660;      // Line1; Line2 lies one pixel below
constexpr int kRuleLengthTwips = 11880;
constexpr int kPictureLeftTwips = 240;
constexpr int kPictureTopTwips = 750;
constexpr float kWidthMarginTwips = 550;
constexpr float kHeightMarginTwips = 1600;
constexpr float kMinWidthTwips = 5460;
constexpr float kMinHeightTwips = 3500;

int toPixels(double twips)
{
    return RoundToInt32(twips / kTwipsPerPixel);
}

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

// Presses a button on Enter or Return, as Space does.
class PressOnEnter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        if (auto *button = qobject_cast<QAbstractButton *>(watched))
            button->click();
        return true;
    }
};

} // namespace

MainWindow::MainWindow() : CommonDialog1_(std::make_unique<CommonDialog>())
{
    setUpWindow();
    buildMenus();
    buildImageList();
    buildClientArea();
    loadStartPicture();
    startFitting();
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
    resize(toPixels(kClientWidthTwips), toPixels(kClientHeightTwips) + menuBar()->sizeHint().height());
}

// The toolbar, the etched rule under it and the picture view.
void MainWindow::buildClientArea()
{
    auto *client = new ClientArea(this);
    setCentralWidget(client);
    Toolbar1_ = new QToolBar(client);
    client->toolbar = Toolbar1_;
    buildToolbar();
    makeButtonsKeyboardReachable();

    rule_ = new EtchedRule(client);
    pictureWidget_ = new PictureBoxWidget(PictMain_, client);
    layoutControls();
}

void MainWindow::loadStartPicture()
{
    QFile start(QStringLiteral(":/pictures/start.png"));
    if (start.open(QIODevice::ReadOnly))
        PictMain_.setPicture(ReadPicture(start));
}

// The window follows the picture the moment the view takes a new size.
// Timer1 is the backstop for sizes that change outside the program, such as
// the frame a window manager adds after the window is shown: once a second,
// coarse, so that an idle window lets the processor rest. A picture that an
// Open assigns shows whole, fitted before the view first shows it.
void MainWindow::startFitting()
{
    connect(pictureWidget_, &PictureBoxWidget::pictureResized, this, &MainWindow::fitToPicture);
    connect(pictureWidget_, &PictureBoxWidget::pictureAssigned, this, [this] {
        if (opening_)
            showWhole();
    });
    fitToPicture();
    Timer1_.setTimerType(Qt::CoarseTimer);
    Timer1_.setInterval(1000);
    connect(&Timer1_, &QTimer::timeout, this, &MainWindow::fitToPicture);
    Timer1_.start();
}

void MainWindow::buildMenus()
{
    struct Item {
        QMenu *menu;
        const char16_t *caption;
        QKeyCombination shortcut;
        void (MainWindow::*run)();
        QAction **checkItem = nullptr; // a check item, kept there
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
        connect(action, &QAction::triggered, this, item.run);
    }
}

void MainWindow::buildImageList()
{
    for (const EffectInfo *effect : EffectsInImageOrder())
        ImageList1_.add(QString::fromLatin1(effect->key));
}

void MainWindow::buildToolbar()
{
    Toolbar1_->setMovable(false);
    Toolbar1_->setFloatable(false);
    Toolbar1_->setIconSize(ImageList1_.imageSize());
    Toolbar1_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Captions in a compact Japanese face, so that image and caption fit
    // above the etched rule.
    // (A style sheet sets the buttons' font itself: one set on the toolbar
    // would not reach them.)
    Toolbar1_->setStyleSheet(QString::fromUtf16(u"QToolBar { padding: 0px; spacing: 0px; border: none; }"
                                                u"QToolButton { padding: 0px; font-family: \"ＭＳ Ｐゴシック\", "
                                                u"\"IPAPGothic\"; font-size: 12px; }"));
    Toolbar1_->addSeparator();
    for (const EffectButton &button : EffectButtons()) {
        const QString key = QString::fromLatin1(button.key);
        QAction *action = Toolbar1_->addAction(ImageList1_.image(key), QString::fromUtf16(button.caption));
        action->setObjectName(key);
    }
    Toolbar1_->addSeparator();
    connect(Toolbar1_, &QToolBar::actionTriggered, this, &MainWindow::buttonClick);
}

// Toolbar buttons take no focus by default: here Tab reaches each of the six,
// Space presses it as on any button, and Enter or Return too.
void MainWindow::makeButtonsKeyboardReachable()
{
    for (QAction *action : Toolbar1_->actions()) {
        auto *button = qobject_cast<QToolButton *>(Toolbar1_->widgetForAction(action));
        if (!button)
            continue;
        button->setFocusPolicy(Qt::TabFocus);
        button->setAccessibleName(action->text());
        button->installEventFilter(new PressOnEnter(button));
    }
}

void MainWindow::layoutControls()
{
    const int ruleTop = toPixels(kRuleTopTwips);
    Toolbar1_->move(0, 0);
    Toolbar1_->setFixedHeight(std::min(Toolbar1_->sizeHint().height(), ruleTop));
    rule_->setGeometry(0, ruleTop, toPixels(kRuleLengthTwips) + 1, 2);
    pictureWidget_->move(toPixels(kPictureLeftTwips), toPixels(kPictureTopTwips));
}

WindowFit MainWindow::fit() const
{
    WindowFitRules rules;
    rules.widthMarginTwips = kWidthMarginTwips;
    rules.heightMarginTwips = kHeightMarginTwips;
    rules.minWidthTwips = kMinWidthTwips;
    rules.minHeightTwips = kMinHeightTwips;
    rules.twipsPerPixel = kTwipsPerPixel;
    rules.border = PictureBox::kBorderPixels;
    // The menu bar has its height once the window is laid out, on showing.
    const int menuHeight = isVisible() ? menuBar()->height() : menuBar()->sizeHint().height();
    rules.viewPlace = QPoint(pictureWidget_->x(), menuHeight + pictureWidget_->y());

    WindowFitRequest request;
    request.picture = QSize(PictMain_.pixelWidth(), PictMain_.pixelHeight());
    request.decoration = frameDecoration();
    request.available = availableArea();
    request.devicePixelRatio = devicePixelRatioF();
    request.actualSize = actualSize_->isChecked();
    request.scrollBarExtent = pictureWidget_->scrollBarExtent();
    return FitWindow(rules, request);
}

QSize MainWindow::fittedOuterSize() const
{
    return fit().client + frameDecoration();
}

// How much larger the frame is than the window. Until the window has been
// on the screen the window manager has not told it: a title bar as high as
// the style draws one is the guess, so that the window first shows at about
// its fitted size.
QSize MainWindow::frameDecoration() const
{
    if (!frameKnown_)
        return {0, style()->pixelMetric(QStyle::PM_TitleBarHeight)};
    const QRect frame = frameGeometry();
    return {frame.width() - width(), frame.height() - height()};
}

QRect MainWindow::availableArea() const
{
    const QScreen *on = screen();
    return on ? on->availableGeometry() : QRect();
}

// Sizes the view and the window as fitted. A frame that changes its size
// keeps its top-left corner where it still lies on the screen, and moves
// just enough otherwise.
void MainWindow::fitToPicture()
{
    const QRect frame = frameGeometry();
    const QSize decoration = frameDecoration();
    const WindowFit fitted = fit();
    pictureWidget_->setFixedSize(fitted.view);
    if (fitted.client != size() || minimumSize() != maximumSize())
        setFixedSize(fitted.client);
    const QSize outer = fitted.client + decoration;
    if (outer == frame.size() && !placeAnyway_)
        return;
    placeAnyway_ = false;
    const QPoint at = PlaceFrame(QRect(frame.topLeft(), outer), availableArea());
    if (at != frame.topLeft())
        move(at);
}

// Fits again on another screen or another available area, and places the
// frame on it even where its size stays.
void MainWindow::fitToScreen()
{
    placeAnyway_ = true;
    fitToPicture();
}

void MainWindow::watchScreen(QScreen *on)
{
    disconnect(screenArea_);
    if (on)
        screenArea_ = connect(on, &QScreen::availableGeometryChanged, this, &MainWindow::fitToScreen);
}

void MainWindow::showCentred()
{
    const QRect area = availableArea();
    QRect frame(QPoint(), fittedOuterSize());
    frame.moveCenter(area.center());
    move(PlaceFrame(frame, area));
    show();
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
    fitToPicture();
    if (pictureWidget_->focusPolicy() != Qt::NoFocus) {
        pictureWidget_->setFocus();
    } else if (hadFocus) {
        for (QAction *action : Toolbar1_->actions())
            if (QWidget *button = action->isSeparator() ? nullptr : Toolbar1_->widgetForAction(action)) {
                button->setFocus();
                break;
            }
    }
}

void MainWindow::buttonClick(QAction *button)
{
    runFromEventLoop([&] { ToolbarButtonClick(button->text(), PictMain_, PictSub_); });
}

// A failure that no command catches ends that command, never the program,
// and leaves neither the wait pointer nor pixel units behind. Between
// commands the pool of freed rasters keeps one block warm, not more, so an
// idle window holds the picture, its undo copy and one spare.
template <class Command>
void MainWindow::runFromEventLoop(Command &&command)
{
    try {
        command();
    } catch (...) {
        SetMousePointer(MousePointer::Default);
        PictMain_.setScaleMode(ScaleMode::Twips);
    }
    TrimPixelPool(1);
}

PictureFiles MainWindow::files()
{
    return {PictMain_, PictSub_, *CommonDialog1_, OpenedPath_};
}

// The one place where a file that could not be opened or saved is told;
// before the window shows (a file from the command line), once it shows.
void MainWindow::tell(const std::optional<FileFailure> &failure)
{
    if (!failure)
        return;
    const QString message = FileFailureMessage(failure->action, failure->fileName, failure->error);
    if (isVisible())
        showFileFailure(message);
    else
        QTimer::singleShot(0, this, [this, message] { showFileFailure(message); });
}

void MainWindow::openPath(const QString &fileName)
{
    const QScopedValueRollback<bool> opening(opening_, true);
    runFromEventLoop([&] { tell(OpenFile(files(), fileName)); });
}

void MainWindow::openFile()
{
    const QScopedValueRollback<bool> opening(opening_, true);
    runFromEventLoop([&] { tell(OpenCommand(files())); });
}

void MainWindow::save()
{
    runFromEventLoop([&] { tell(SaveCommand(files())); });
}

void MainWindow::saveAs()
{
    runFromEventLoop([&] { tell(SaveAsCommand(files())); });
}

void MainWindow::undo()
{
    runFromEventLoop([&] { RestoreUndo(PictMain_, PictSub_); });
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
    endProgram();
}

namespace {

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

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (droppedFile(event->mimeData()))
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const std::optional<QString> file = droppedFile(event->mimeData());
    if (!file)
        return;
    event->acceptProposedAction();
    openPath(*file);
}

// The frame a window manager adds arrives after the window is shown and
// moves its contents: fit again then, rather than wait for the timer. Once
// the window has its native window, its screen and that screen's available
// area are watched, and its first exposure tells its frame.
bool MainWindow::event(QEvent *event)
{
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::Show && !watchingScreens_ && windowHandle()) {
        watchingScreens_ = true;
        windowHandle()->installEventFilter(this);
        connect(windowHandle(), &QWindow::screenChanged, this, [this](QScreen *on) {
            watchScreen(on);
            fitToScreen();
        });
        watchScreen(windowHandle()->screen());
    }
    if (event->type() == QEvent::Show || event->type() == QEvent::Move)
        fitToPicture();
    return handled;
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        frameKnown_ = true;
        fitToPicture();
    }
    return QMainWindow::eventFilter(watched, event);
}
