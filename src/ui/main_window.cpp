#include "ui/main_window.h"

#include "ui/about_window.h"
#include "ui/commands.h"
#include "platform/commondialog.h"
#include "ui/etchedrule.h"
#include "picture/filecommands.h"
#include "platform/filedialogpresenter.h"
#include "ui/imagelist.h"
#include "picture/effecttable.h"
#include "platform/pictureboxwidget.h"
#include "platform/pictureloader.h"
#include "platform/pixelbuffer.h"
#include "platform/screencursor.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QMenuBar>
#include <QMessageBox>
#include <QToolBar>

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

} // namespace

MainWindow::MainWindow() : CommonDialog1_(std::make_unique<CommonDialog>())
{
    setWindowTitle(QStringLiteral("Lumivex"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    QIcon icon;
    for (const char *size : {"16", "32", "48", "64", "128", "256"})
        icon.addFile(QStringLiteral(":/icons/lumivex-%1.png").arg(QLatin1String(size)));
    setWindowIcon(icon);

    endProgram = [] {
        std::fflush(nullptr);
        std::_Exit(0);
    };
    showWriteFailure = [this](const QString &text) {
        QMessageBox::warning(this, QStringLiteral("Lumivex"), text);
    };
    CommonDialog1_->setPresenter(FileDialogPresenter(this));

    buildMenus();
    buildImageList();

    auto *client = new ClientArea(this);
    setCentralWidget(client);
    Toolbar1_ = new QToolBar(client);
    client->toolbar = Toolbar1_;
    buildToolbar();

    rule_ = new EtchedRule(client);
    pictureWidget_ = new PictureBoxWidget(PictMain_, client);
    layoutControls();

    QFile start(QStringLiteral(":/pictures/start.png"));
    if (start.open(QIODevice::ReadOnly))
        PictMain_.setPicture(ReadPicture(start));

    resize(toPixels(kClientWidthTwips), toPixels(kClientHeightTwips) + menuBar()->sizeHint().height());

    Timer1_.setTimerType(Qt::PreciseTimer);
    Timer1_.setInterval(1);
    connect(&Timer1_, &QTimer::timeout, this, &MainWindow::fitToPicture);
    Timer1_.start();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildMenus()
{
    struct Item {
        QMenu *menu;
        const char16_t *caption;
        QKeyCombination shortcut;
        void (MainWindow::*run)();
    };
    QMenu *file = menuBar()->addMenu(QString::fromUtf16(u"ファイル (&F)"));
    QMenu *edit = menuBar()->addMenu(QString::fromUtf16(u"編集(&V)"));
    QMenu *help = menuBar()->addMenu(QString::fromUtf16(u"ヘルプ(&H)"));
    // The captions keep their ordinary and ideographic spaces.
    const Item items[] = {
        {file, u"開く   　　　　         ", Qt::CTRL | Qt::Key_O, &MainWindow::openFile},
        {file, u"上書き保存　　　　", Qt::CTRL | Qt::Key_S, &MainWindow::save},
        {file, u"名前を付けて保存", Qt::CTRL | Qt::Key_E, &MainWindow::saveAs},
        {file, nullptr, {}, nullptr},
        {file, u"終了", Qt::CTRL | Qt::Key_Q, &MainWindow::quit},
        {edit, u"元に戻す", Qt::CTRL | Qt::Key_Z, &MainWindow::undo},
        {help, u"バージョン情報 ", Qt::CTRL | Qt::Key_A, &MainWindow::showVersion},
    };
    for (const Item &item : items) {
        if (!item.caption) {
            item.menu->addSeparator();
            continue;
        }
        QAction *action = item.menu->addAction(QString::fromUtf16(item.caption));
        action->setShortcut(QKeySequence(item.shortcut));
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

void MainWindow::layoutControls()
{
    const int ruleTop = toPixels(kRuleTopTwips);
    Toolbar1_->move(0, 0);
    Toolbar1_->setFixedHeight(std::min(Toolbar1_->sizeHint().height(), ruleTop));
    rule_->setGeometry(0, ruleTop, toPixels(kRuleLengthTwips) + 1, 2);
    pictureWidget_->move(toPixels(kPictureLeftTwips), toPixels(kPictureTopTwips));
}

QSize MainWindow::fittedOuterSize() const
{
    const float width = std::max(PictMain_.Width() + kWidthMarginTwips, kMinWidthTwips);
    const float height = std::max(PictMain_.Height() + kHeightMarginTwips, kMinHeightTwips);
    return {toPixels(width), toPixels(height)};
}

void MainWindow::fitToPicture()
{
    const QSize outer = fittedOuterSize();
    const QRect frame = frameGeometry();
    const QSize decoration(frame.width() - width(), frame.height() - height());
    QSize client = outer - decoration;
    // Title and menu bars taller than the margins allow for would cut the
    // picture off at the bottom: grow just enough to show it whole.
    const int pictureBottom = menuBar()->height() + pictureWidget_->y() + pictureWidget_->height();
    client.setHeight(std::max(client.height(), pictureBottom));
    if (client != size() || minimumSize() != maximumSize())
        setFixedSize(client);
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

void MainWindow::reportWriteFailure(const QString &fileName, const QString &reason)
{
    showWriteFailure(QString::fromUtf16(u"ファイル「%1」を保存できませんでした。\n%2").arg(fileName, reason));
}

void MainWindow::openFile()
{
    runFromEventLoop([&] { OpenCommand(files()); });
}

void MainWindow::save()
{
    runFromEventLoop([&] {
        if (const auto failure = SaveCommand(files()))
            reportWriteFailure(failure->fileName, failure->reason);
    });
}

void MainWindow::saveAs()
{
    runFromEventLoop([&] {
        if (const auto failure = SaveAsCommand(files()))
            reportWriteFailure(failure->fileName, failure->reason);
    });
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
