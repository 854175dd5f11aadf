#pragma once
// frmAbout: the version-information window. Every text and picture in it is
// fixed; it reads nothing from the rest of the program and owns nothing.
// Closing it (OK, Enter, Esc or the close box) destroys it.

#include <QDialog>

class QLabel;
class QPushButton;

class AboutWindow : public QDialog
{
    Q_OBJECT

public:
    // Places and sizes in pixels at 96 dots per inch.
    static constexpr QPoint kClientOrigin{156, 129};
    static constexpr QSize kClientSize{382, 196};

    explicit AboutWindow(QWidget *parent = nullptr);

    QLabel *picIcon() const { return picIcon_; }
    QLabel *Label1() const { return Label1_; }
    QLabel *Label2() const { return Label2_; }
    QLabel *Label3() const { return Label3_; }
    QLabel *Label4() const { return Label4_; }
    QPushButton *cmdOK() const { return cmdOK_; }

protected:
    // Draws the two separator lines, grey over white, as an etched rule.
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *picIcon_;
    QLabel *Label1_;
    QLabel *Label2_;
    QLabel *Label3_;
    QLabel *Label4_;
    QPushButton *cmdOK_;
};

// Shows the About window modeless and without an owner. There is at most one:
// while it is open, this brings that same window to the front and activates
// it; after it has closed, this creates a fresh one. Returns the window.
AboutWindow *ShowAboutWindow();
