#include "ui/about_window.h"

#include "ui/etchedrule.h"
#include "ui/japanesefaces.h"

#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>

namespace {

// The title lines' face.
QFont labelFont(int pointSize)
{
    QFont font;
    font.setFamilies(JapaneseFaces());
    font.setPointSize(pointSize);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, const QRect &place)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

} // namespace

AboutWindow::AboutWindow(QWidget *parent)
    // A plain window: a tool or dialog window without an owner is made
    // transient for the program on X11, so the window manager would keep it
    // above the main window, which a click must be able to bring over it.
    // (Qt offers no way to keep a plain window off the task bar.)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Korvane Lumivexのバージョン情報"));
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/about-16.png"));
    icon.addFile(QStringLiteral(":/icons/about-32.png"));
    setWindowIcon(icon);
    setModal(false);
    setSizeGripEnabled(false);

    // A sunken three-dimensional border of two pixels around the picture.
    picIcon_ = new QLabel(this);
    picIcon_->setObjectName(QStringLiteral("picIcon"));
    picIcon_->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    picIcon_->setPixmap(QPixmap(QStringLiteral(":/pictures/about.png")));
    picIcon_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picIcon_->setGeometry(16, 8, 74, 174);
    picIcon_->setFocusPolicy(Qt::StrongFocus);

    Label1_ = makeLabel(this, "Label1", QStringLiteral("Lumivex"), QRect(104, 8, 233, 25));
    Label1_->setFont(labelFont(18));
    Label2_ = makeLabel(this, "Label2", QStringLiteral("Virsion.1.00"), QRect(232, 40, 121, 17));
    Label2_->setFont(labelFont(12));
    Label3_ = makeLabel(this, "Label3",
                        QStringLiteral("Copyright (C) 2026 Korvane\nLumivex is a trademark of Korvane."),
                        QRect(104, 72, 265, 25));
    Label4_ = makeLabel(this, "Label4", QStringLiteral("For 32-bit Windows 98/95/NT"),
                        QRect(104, 104, 273, 17));

    // Both the default button (Enter) and, through the dialog's Esc, the
    // cancel button: either closes the window.
    cmdOK_ = new QPushButton(QStringLiteral("OK"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setGeometry(280, 160, 92, 23);
    cmdOK_->setDefault(true);
    connect(cmdOK_, &QPushButton::clicked, this, &QWidget::close);

    setTabOrder(cmdOK_, picIcon_);
    cmdOK_->setFocus(Qt::OtherFocusReason);

    setFixedSize(kClientSize);
    // Client area placed on the screen, not centred: the geometry also marks
    // the window as moved, so the dialog keeps this place when shown.
    setGeometry(QRect(kClientOrigin, kClientSize));
}

void AboutWindow::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    QPainter p(this);
    // Grey on row 144 from x 96 to 378, white under it to 377: the grey line
    // reaches one pixel further.
    DrawEtchedRule(p, QPoint(96, 144), 283, 282, QColor(0x80, 0x80, 0x80), QColor(0xFF, 0xFF, 0xFF));
}

AboutWindow *ShowAboutWindow()
{
    static QPointer<AboutWindow> frmAbout;
    if (!frmAbout) {
        frmAbout = new AboutWindow;
        frmAbout->show();
    } else {
        frmAbout->setWindowState(frmAbout->windowState() & ~Qt::WindowMinimized);
        frmAbout->show();
        frmAbout->raise();
    }
    frmAbout->activateWindow();
    return frmAbout;
}
