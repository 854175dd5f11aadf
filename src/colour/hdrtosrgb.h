#pragma once
// HDR pictures, whose nclx transfer is PQ (SMPTE ST 2084, code 16) or HLG
// (ARIB STD-B67, code 18), as a good SDR screen shows them: tone-mapped
// into sRGB, 8 bits a channel.
//
// - Levels: v of `bits` bits is the signal v / (2^bits - 1); a value over
//   the maximum counts as the maximum.
// - PQ: the ST 2084 EOTF gives absolute light in cd/m2, divided by the
//   reference white of 203 cd/m2 (BT.2408), so that 1 is diffuse white.
//   The content's peak is MaxCLL, else the mastering display's maximum,
//   else 1000 cd/m2; a figure outside (0, 10000] counts as not given.
// - HLG: the inverse OETF gives scene light E; BT.2100's reference OOTF for
//   a 1000 cd/m2 display (system gamma 1.2) makes it 1000 * Ys^0.2 * E,
//   Ys = 0.2627 R + 0.6780 G + 0.0593 B of the file's own E; divided by
//   203, of peak 1000 cd/m2.
// - Linear light then goes to BT.2020 primaries (from the nclx primaries,
//   nclxprimaries.h; 1 is BT.709, and unspecified or unknown primaries are
//   taken as BT.2020's, HDR's own), and the maxRGB curve keeps hue: with
//   m = max(R, G, B, 0) each channel is multiplied by (1 + m / p^2) /
//   (1 + m), p the peak over 203; where p <= 1 nothing is compressed.
// - Last, BT.2020 to sRGB in linear light, clipped to 0..1 only now, the
//   sRGB curve, rounded to nearest (curvetables.h).
// Every matrix is built from the standards' chromaticities. The arithmetic
// is single precision, in runs of pixels whose sums vectorise; the transfer
// is a table of every level (HLG's in the split form of hdrrun.h, which the
// AVX-512 rows compute in registers), HLG's Ys^0.2 a polynomial on the
// float's exponent and mantissa (within 2e-6 of it): within a level of the
// exact maths. Where the processor runs AVX-512, the lookups go sixteen
// pixels at a time (hdravx512.h) to the same bytes.

#include "colour/colourdescription.h"
#include "pixels/colorref.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Whether an nclx transfer is PQ or HLG.
bool IsHdrTransfer(int transfer);

// What an HDR file says of its light, in cd/m2; 0 where it says nothing.
struct ContentLight {
    double maxCll = 0;
    double masteringMax = 0;
};

struct HlgSplit;

class HdrToSrgb
{
public:
    // nclx's transfer must be PQ or HLG (else it is taken as PQ).
    HdrToSrgb(const NclxColour &nclx, const ContentLight &light, int bits);

    // The content's peak in units of 203 cd/m2.
    double peak() const { return peak_; }

    // Which rows convert: the fastest this processor runs, or the plain ones
    // only (which give the same bytes).
    enum class Rows { Fastest, Plain };

    // count pixels of interleaved channels, channels (3, or 4 with an alpha
    // left to the caller) to a pixel, converted to out. Safe to call from
    // several threads at once.
    void convert(const std::uint16_t *samples, int channels, ColorRef *out, std::size_t count,
                 Rows rows = Rows::Fastest) const;

private:
    std::vector<float> linear_;   // a level's linear light (PQ) or scene light (HLG)
    std::shared_ptr<const HlgSplit> hlg_; // HLG's scene light as the AVX-512 rows compute it; null for PQ
    bool bt2020_ = false;         // the picture's primaries are BT.2020's, so that toBt2020_ is not applied
    std::array<float, 9> toBt2020_{};
    std::array<float, 9> toSteps_{}; // BT.2020 to sRGB's linear light, times kScale
    float a_ = 1;                 // 1 / p^2
    bool compress_ = false;
    double peak_ = 1;
    std::uint16_t max_ = 0;
    const std::uint8_t *encode_ = nullptr; // the encoding table from its level for light 0
};
