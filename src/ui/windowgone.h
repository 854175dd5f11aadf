#pragma once
// Notices that another program has destroyed a window's native window
// behind the toolkit's back (on X11, a client may destroy any window, and
// no close event comes), and runs gone once when it has. On other window
// systems, and offscreen, it never runs.

#include <QAbstractNativeEventFilter>

#include <functional>

class QWidget;

class WindowGone : public QAbstractNativeEventFilter
{
public:
    WindowGone(const QWidget &window, std::function<void()> gone);
    ~WindowGone() override;
    WindowGone(const WindowGone &) = delete;
    WindowGone &operator=(const WindowGone &) = delete;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    const QWidget &window_;
    std::function<void()> gone_;
};
