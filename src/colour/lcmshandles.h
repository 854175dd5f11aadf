#pragma once
// LittleCMS's handles owned as values, and the opening of a profile from a
// file's bytes. Every profile, transform and tone curve is made in a
// Context of its own, whose complaints about a damaged profile are dropped:
// such a profile is simply not used. A Context throws std::bad_alloc when
// LittleCMS cannot make one.
//
// OpenProfile gives the profile in icc, or none when it is shorter than a
// profile's header, larger than kMaxProfileBytes, declares more bytes than
// it has, cannot be read, or is of a class that does not describe a
// picture's colours (a device link, an abstract or a named-colour profile).
//
// TableIntent is the rendering intent a profile made of tables is converted
// at: its own, when it has a table for it, else relative colorimetric.

#include <QByteArray>

#include <lcms2.h>

#include <memory>

class Context
{
public:
    Context();
    ~Context();
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;
    operator cmsContext() const { return context_; }

private:
    cmsContext context_;
};

struct ProfileCloser {
    void operator()(void *p) const { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
    void operator()(void *t) const { cmsDeleteTransform(t); }
};
using TransformHandle = std::unique_ptr<void, TransformDeleter>;

struct CurveFreer {
    void operator()(cmsToneCurve *c) const { cmsFreeToneCurve(c); }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveFreer>;

Profile OpenProfile(cmsContext context, const QByteArray &icc);

cmsUInt32Number TableIntent(cmsHPROFILE profile);
