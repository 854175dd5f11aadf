#pragma once
// A guard for the JPEG decoder against files made of metadata segments.
//
// The decoder keeps each comment, Exif and colour-profile segment in a list
// that it walks to its end before adding the next, so n such segments cost
// n * n / 2 steps: a few megabytes of empty segments would hold the program
// for minutes. No real picture has anywhere near kMaxJpegMetadataSegments.
//
// tooManyJpegMetadataSegments tells whether the JPEG stream on device, from
// its current position, has more application (APP0 to APP15) and comment
// segments than that, counted before, between and after its scans; it stops
// reading once it can tell, and puts the device back where it was. A
// stream that does not start as a JPEG has none.
//
// readJpegColourSegments reads the segments before the first scan for what
// they tell of the colours: the ICC profile that APP2 "ICC_PROFILE"
// segments carry, its chunks put together by their sequence numbers, and
// the number of components of the frame (0 when no frame header comes
// first). The profile is empty when there is none, when its chunks do not
// make one whole profile (one missing or twice, counts that disagree) and
// when together they are larger than maxBytes. It too puts the device back.

#include <QByteArray>

class QIODevice;

constexpr int kMaxJpegMetadataSegments = 1024;

bool tooManyJpegMetadataSegments(QIODevice &device);

struct JpegColourSegments {
    QByteArray icc;
    int components = 0;
};

JpegColourSegments readJpegColourSegments(QIODevice &device, qsizetype maxBytes);
