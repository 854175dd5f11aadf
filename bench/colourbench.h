// The colour benchmarks, on the 6000 x 4000 test picture.
//
// decode_srgb and decode_p3 open the JPEG with an sRGB and a Display P3
// profile (against decode, the same JPEG with none); p3_to_srgb is the
// conversion of the 24-megapixel picture from Display P3 as the loader makes
// it, p3_to_srgb_1t the same in one thread, and p3_littlecms LittleCMS's own
// 8-bit conversion, for comparison; pq_to_srgb and hlg_to_srgb tone-map a
// 10-bit HDR picture of the same size, as decoded, into the sRGB picture,
// against p3_to_srgb (target 2x).

#pragma once

#include <map>
#include <string>

// decode_srgb, decode_p3, p3_to_srgb, p3_to_srgb_1t, p3_littlecms,
// pq_to_srgb and hlg_to_srgb.
void registerColourBenchmarks();

// The table's rows of the conversions, each against memcpy and its target,
// and the HDR tone maps against p3_to_srgb.
void printColourRatios(const std::map<std::string, double> &nanos, double memcpyNanos);

// The JPEG opened with each profile against the same JPEG with none.
void printProfiledDecodeRatios(const std::map<std::string, double> &nanos);
