#include "ui/windowfitter.h"

#include "view/pictureboxwidget.h"

#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QWindow>

// The window follows the picture the moment the view takes a new size.
// Timer1 is the backstop for sizes that change outside the program, such as
// the frame a window manager adds after the window is shown: once a second,
// coarse, so that an idle window lets the processor rest.
WindowFitter::WindowFitter(QMainWindow &window, PictureBoxWidget &view)
    : window_(window), view_(view)
{
    connect(&view_, &PictureBoxWidget::pictureResized, this, &WindowFitter::fitToPicture);
    window_.installEventFilter(this);
    fitToPicture();
    Timer1_.setTimerType(Qt::CoarseTimer);
    Timer1_.setInterval(1000);
    connect(&Timer1_, &QTimer::timeout, this, &WindowFitter::fitToPicture);
    Timer1_.start();
}

WindowFit WindowFitter::fit() const
{
    WindowFitRules rules;
    rules.border = PictureBox::kBorderPixels;
    // The menu bar has its height once the window is laid out, on showing.
    const QMenuBar *menu = window_.menuBar();
    const int menuHeight = window_.isVisible() ? menu->height() : menu->sizeHint().height();
    rules.viewPlace = QPoint(view_.x(), menuHeight + view_.y());

    WindowFitRequest request;
    request.picture = QSize(view_.box().pixelWidth(), view_.box().pixelHeight());
    request.decoration = frameDecoration();
    request.available = availableArea();
    request.devicePixelRatio = window_.devicePixelRatioF();
    request.actualSize = view_.actualSize();
    request.scrollBarExtent = view_.scrollBarExtent();
    return FitWindow(rules, request);
}

QSize WindowFitter::fittedOuterSize() const
{
    return fit().client + frameDecoration();
}

// How much larger the frame is than the window. Until the window has been
// on the screen the window manager has not told it: a title bar as high as
// the style draws one is the guess, so that the window first shows at about
// its fitted size.
QSize WindowFitter::frameDecoration() const
{
    if (!frameKnown_)
        return {0, window_.style()->pixelMetric(QStyle::PM_TitleBarHeight)};
    const QRect frame = window_.frameGeometry();
    return {frame.width() - window_.width(), frame.height() - window_.height()};
}

QRect WindowFitter::availableArea() const
{
    const QScreen *on = window_.screen();
    return on ? on->availableGeometry() : QRect();
}

void WindowFitter::fitToPicture()
{
    const QRect frame = window_.frameGeometry();
    const QSize decoration = frameDecoration();
    const WindowFit fitted = fit();
    view_.setFixedSize(fitted.view);
    if (fitted.client != window_.size() || window_.minimumSize() != window_.maximumSize())
        window_.setFixedSize(fitted.client);
    const QSize outer = fitted.client + decoration;
    if (outer == frame.size() && !placeAnyway_)
        return;
    placeAnyway_ = false;
    const QPoint at = PlaceFrame(QRect(frame.topLeft(), outer), availableArea());
    if (at != frame.topLeft())
        window_.move(at);
}

// Fits again on another screen or another available area, and places the
// frame on it even where its size stays.
void WindowFitter::fitToScreen()
{
    placeAnyway_ = true;
    fitToPicture();
}

// Once the window has its native window, its screen and that screen's
// available area are watched, and its first exposure tells its frame.
void WindowFitter::watchScreens()
{
    QWindow *native = window_.windowHandle();
    if (watchingScreens_ || !native)
        return;
    watchingScreens_ = true;
    native->installEventFilter(this);
    connect(native, &QWindow::screenChanged, this, [this](QScreen *on) {
        watchScreen(on);
        fitToScreen();
    });
    watchScreen(native->screen());
}

void WindowFitter::watchScreen(QScreen *on)
{
    disconnect(screenArea_);
    if (on)
        screenArea_ = connect(on, &QScreen::availableGeometryChanged, this, &WindowFitter::fitToScreen);
}

void WindowFitter::showCentred()
{
    const QRect area = availableArea();
    QRect frame(QPoint(), fittedOuterSize());
    frame.moveCenter(area.center());
    window_.move(PlaceFrame(frame, area));
    window_.show();
}

// The frame a window manager adds arrives after the window is shown and
// moves its contents: fit again then, rather than wait for the timer.
bool WindowFitter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &window_) {
        if (event->type() == QEvent::Show)
            watchScreens();
        if (event->type() == QEvent::Show || event->type() == QEvent::Move)
            fitToPicture();
    } else if (watched == window_.windowHandle() && event->type() == QEvent::Expose
               && window_.windowHandle()->isExposed()) {
        frameKnown_ = true;
        fitToPicture();
    }
    return false;
}
