#include "colour/lcmshandles.h"

#include "colour/colourdescription.h"

#include <cstdint>
#include <new>

Context::Context() : context_(cmsCreateContext(nullptr, nullptr))
{
    if (!context_)
        throw std::bad_alloc();
    cmsSetLogErrorHandlerTHR(context_, [](cmsContext, cmsUInt32Number, const char *) { });
}

Context::~Context()
{
    cmsDeleteContext(context_);
}

Profile OpenProfile(cmsContext context, const QByteArray &icc)
{
    if (icc.size() < 132 || icc.size() > kMaxProfileBytes)
        return nullptr;
    // A profile that declares more bytes than it has is cut short, whatever
    // of it might still be read.
    const auto *head = reinterpret_cast<const uchar *>(icc.constData());
    const qint64 declared = qint64(head[0]) << 24 | head[1] << 16 | head[2] << 8 | head[3];
    if (declared < 132 || declared > icc.size())
        return nullptr;
    Profile profile(cmsOpenProfileFromMemTHR(context, icc.constData(), cmsUInt32Number(declared)));
    if (!profile)
        return nullptr;
    // A whole number, not the enumeration: a file may hold any value here.
    const std::uint32_t kind = cmsGetDeviceClass(profile.get());
    if (kind == std::uint32_t(cmsSigLinkClass) || kind == std::uint32_t(cmsSigAbstractClass)
        || kind == std::uint32_t(cmsSigNamedColorClass))
        return nullptr;
    return profile;
}

cmsUInt32Number TableIntent(cmsHPROFILE profile)
{
    const cmsUInt32Number own = cmsGetHeaderRenderingIntent(profile);
    if (own < INTENT_ABSOLUTE_COLORIMETRIC && cmsIsCLUT(profile, own, LCMS_USED_AS_INPUT))
        return own;
    return INTENT_RELATIVE_COLORIMETRIC;
}
