/*
 * Filters every native event of the application for its lifetime; on XCB it matches a destroy
 * notification for the window's own native window and runs gone.
 */
#include "ui/windowgone.h"

#include <QCoreApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <utility>

WindowGone::WindowGone(const QWidget &window, std::function<void()> gone) : window_(window), gone_(std::move(gone))
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowGone::~WindowGone()
{
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool WindowGone::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !gone_ || !window_.testAttribute(Qt::WA_WState_Created))
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY)
        return false;
    const auto *destroyed = static_cast<const xcb_destroy_notify_event_t *>(message);
    if (destroyed->window != window_.winId())
        return false;
    // gone_ is emptied before the call, so later notifications fail the check above and gone runs
    // at most once.
    const std::function<void()> gone = std::exchange(gone_, nullptr);
    gone();
    return true;
}
