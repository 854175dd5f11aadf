/*
 * Lays a progress bar over the parent once a read passes kShowAfter. The bar is made on the first
 * such update and deleted with the indicator.
 */
#include "ui/readindicator.h"

#include <QProgressBar>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSteps = 1000;
constexpr int kWidest = 240;

} // namespace

ReadIndicator::ReadIndicator(QWidget *parent, QPoint where) : parent_(parent), where_(where) {}

ReadIndicator::~ReadIndicator()
{
    delete bar_.data();
}

void ReadIndicator::update(std::chrono::milliseconds elapsed, std::optional<double> done)
{
    if (elapsed < kShowAfter || !parent_)
        return;
    if (!bar_) {
        bar_ = new QProgressBar(parent_);
        bar_->setTextVisible(false);
        // The width is what the parent holds with equal margins on both sides, held in [1,
        // kWidest]; a 400-pixel parent with x 20 gives 360, cut to 240.
        const int room = parent_->width() - 2 * where_.x();
        bar_->setGeometry(where_.x(), where_.y(), std::clamp(room, 1, kWidest), bar_->sizeHint().height());
        bar_->raise();
        bar_->show();
    }
    if (!done) {
        bar_->setRange(0, 0);
        return;
    }
    bar_->setRange(0, kSteps);
    // done is clamped to [0, 1] and scaled to kSteps, so 0.4567 shows as 457.
    bar_->setValue(static_cast<int>(std::lround(std::clamp(*done, 0.0, 1.0) * kSteps)));
}
