/*
 * Builds the effect toolbar. The image list is filled first, because its size sets the icon size.
 * Then one action per kEffects row is added between two separators. Only after that are the
 * buttons made for those actions given tab focus, an accessible name and an Enter filter.
 * focusFirstButton passes over the leading separator to reach the first effect button.
 */
#include "ui/effecttoolbar.h"

#include "picture/effecttable.h"
#include "ui/japanesefaces.h"

#include <QAction>
#include <QKeyEvent>
#include <QToolButton>

namespace {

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
        // Enter and Return are taken even when watched is not a button, so they never reach the
        // toolbar.
        return true;
    }
};

} // namespace

EffectToolbar::EffectToolbar(QWidget *parent) : QToolBar(parent)
{
    // The image added first fixes the list's size, and every later image is centred on it.
    for (const EffectInfo *effect : EffectsInImageOrder())
        ImageList1_.add(QString::fromLatin1(effect->key));
    addButtons();
    makeButtonsKeyboardReachable();
}

void EffectToolbar::addButtons()
{
    setMovable(false);
    setFloatable(false);
    setIconSize(ImageList1_.imageSize());
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // (A style sheet sets the buttons' font itself: one set on the toolbar
    // would not reach them.)
    setStyleSheet(QStringLiteral("QToolBar { padding: 0px; spacing: 0px; border: none; }"
                                 "QToolButton { padding: 0px; font-family: %1; font-size: 12px; }")
                      .arg(JapaneseFacesCss()));
    addSeparator();
    for (const EffectInfo &effect : kEffects) {
        const QString key = QString::fromLatin1(effect.key);
        QAction *action = addAction(ImageList1_.image(key), QString::fromUtf16(effect.caption));
        action->setObjectName(key);
    }
    addSeparator();
}

void EffectToolbar::makeButtonsKeyboardReachable()
{
    for (QAction *action : actions()) {
        // A separator's widget is not a QToolButton, so it is skipped.
        auto *button = qobject_cast<QToolButton *>(widgetForAction(action));
        if (!button)
            continue;
        button->setFocusPolicy(Qt::TabFocus);
        button->setAccessibleName(action->text());
        // The filter is a child of its button, so it is destroyed along with the button.
        button->installEventFilter(new PressOnEnter(button));
    }
}

void EffectToolbar::focusFirstButton()
{
    for (QAction *action : actions())
        if (QWidget *button = action->isSeparator() ? nullptr : widgetForAction(action)) {
            button->setFocus();
            return;
        }
}
