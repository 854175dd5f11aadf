#pragma once
// Test observer of the drawing surfaces: logs every operation in call order
// and can make the n-th call of one operation fail. Installs itself for its
// lifetime.

#include "pixels/surfaces.h"

#include <QList>
#include <QString>

class SurfaceLog : public SurfaceObserver
{
public:
    struct Call {
        SurfaceOp op;
        Handle first;
        Handle second;
        friend bool operator==(const Call &, const Call &) = default;
    };

    // withPixels: also log GetPixel and SetPixelV (they are always counted).
    explicit SurfaceLog(bool withPixels = false) : withPixels_(withPixels) { SetSurfaceObserver(this); }
    ~SurfaceLog() override { SetSurfaceObserver(nullptr); }
    SurfaceLog(const SurfaceLog &) = delete;
    SurfaceLog &operator=(const SurfaceLog &) = delete;

    // The nth call (from 1) of op made from now on fails.
    void failOn(SurfaceOp op, int nth = 1)
    {
        failOp_ = op;
        failCountdown_ = nth;
    }

    bool call(SurfaceOp op, Handle first, Handle second) override
    {
        const bool pixelOp = op == SurfaceOp::GetPixel || op == SurfaceOp::SetPixelV;
        if (withPixels_ || !pixelOp)
            calls.append({op, first, second});
        ++counts[int(op)];
        if (failCountdown_ > 0 && op == failOp_ && --failCountdown_ == 0)
            return false;
        return true;
    }

    int count(SurfaceOp op) const { return counts[int(op)]; }

    QList<Call> calls;

private:
    bool withPixels_;
    SurfaceOp failOp_ = SurfaceOp::CreateCompatibleDC;
    int failCountdown_ = 0;
    int counts[8] = {};
};

inline const char *surfaceOpName(SurfaceOp op)
{
    switch (op) {
    case SurfaceOp::CreateCompatibleDC: return "CreateCompatibleDC";
    case SurfaceOp::CreateCompatibleBitmap: return "CreateCompatibleBitmap";
    case SurfaceOp::SelectObject: return "SelectObject";
    case SurfaceOp::BitBlt: return "BitBlt";
    case SurfaceOp::GetPixel: return "GetPixel";
    case SurfaceOp::SetPixelV: return "SetPixelV";
    case SurfaceOp::DeleteDC: return "DeleteDC";
    case SurfaceOp::DeleteObject: return "DeleteObject";
    }
    return "?";
}

// Readable log lines for QCOMPARE of whole logs: "SelectObject(s1, r1)".
inline QStringList describe(const QList<SurfaceLog::Call> &calls, const QList<QPair<Handle, QString>> &names)
{
    auto name = [&names](Handle h) {
        if (h == 0)
            return QStringLiteral("0");
        for (const auto &n : names)
            if (n.first == h)
                return n.second;
        return QStringLiteral("#%1").arg(h, 0, 16);
    };
    QStringList lines;
    for (const SurfaceLog::Call &c : calls)
        lines << QStringLiteral("%1(%2, %3)").arg(QLatin1String(surfaceOpName(c.op)), name(c.first), name(c.second));
    return lines;
}
