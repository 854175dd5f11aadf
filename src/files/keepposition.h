#pragma once
// KeepPosition puts a device back where it was when a look ahead into its
// bytes is done, however that look ends (an exception included), so that
// the decoder that reads next starts where the caller left the device.

#include <QIODevice>

class KeepPosition
{
public:
    explicit KeepPosition(QIODevice &device) : device_(device), start_(device.pos()) { }
    ~KeepPosition() { device_.seek(start_); }
    KeepPosition(const KeepPosition &) = delete;
    KeepPosition &operator=(const KeepPosition &) = delete;
    qint64 start() const { return start_; }

private:
    QIODevice &device_;
    qint64 start_;
};
