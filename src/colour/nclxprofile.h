#pragma once
// The RGB colours an nclx description names, as a profile to convert from:
// a LittleCMS one for the conversion, or its bytes.
//
// Code points known here: primaries 1 and 2 (BT.709, taken as sRGB's), 4,
// 5, 6, 7, 9 (BT.2020), 11 (DCI-P3), 12 (Display P3, SMPTE EG 432-1) and 22;
// transfer 1, 6, 14 and 15 (the BT.709 curve), 4 and 5 (gamma 2.2 and 2.8),
// 8 (linear) and 13 and 2 (sRGB). Other primaries are taken as BT.709, other
// transfers (HDR ones among them) as sRGB's curve; so a description whose
// primaries and transfer are both taken as sRGB's names sRGB. (The readers
// tone-map PQ and HLG pictures before, hdrtosrgb.h.)

#include "colour/colourdescription.h"
#include "colour/lcmshandles.h"

#include <QByteArray>

// The profile of nclx's colours; none when they are sRGB's.
Profile NclxProfile(cmsContext context, const NclxColour &nclx);

// The profile (v4) of nclx's colours; empty when they are sRGB's, or taken
// as sRGB's.
QByteArray ProfileOfNclx(const NclxColour &nclx);
