#pragma once
// How far a long read has come, shown inside the main window.
//
// For the first second of a read nothing shows; from then on a bar lies
// over the top-left of the picture's place: determinate, in tenths of a
// percent, while the read tells how far it has come, and indeterminate (the
// style's busy bar) while it does not. The bar goes with the indicator, when
// the read ends.

#include <QPoint>
#include <QPointer>

#include <chrono>
#include <optional>

class QProgressBar;
class QWidget;

class ReadIndicator
{
public:
    // A read that lasts this long shows the bar.
    static constexpr std::chrono::milliseconds kShowAfter{1000};

    // The bar, once shown, is a child of parent at where.
    ReadIndicator(QWidget *parent, QPoint where);
    ~ReadIndicator();
    ReadIndicator(const ReadIndicator &) = delete;
    ReadIndicator &operator=(const ReadIndicator &) = delete;

    // The read as it is now: elapsed since it began, how far it has come if
    // it has told.
    void update(std::chrono::milliseconds elapsed, std::optional<double> done);

private:
    QPointer<QWidget> parent_;
    QPoint where_;
    QPointer<QProgressBar> bar_;
};
