// The reading benchmarks: decode, the loader's Open of the 6000 x 4000 JPEG;
// and a 12-megapixel HEIC (4032 x 3024, the size phones write), encoded once
// a run by libheif in a child process. After the table, heic_open, the
// loader's Open of it, is timed against libheif_decode, libheif's own decode
// of the same file to 8-bit interleaved RGB; and the window's peak memory
// while it opens the HEIC is measured above the idle window, in a process of
// its own.
//
// --open-to-shown PHOTO times, on the same screen, reading the photo alone
// and the program's Open of it up to the shrunk picture painted.

#pragma once

#include <QString>

// decode.
void registerReadingBenchmarks();

// The child that writes the HEIC to path: 0 once it is written.
int writeHeic(const char *path);

// The child that measures the window opening the HEIC at path: prints the
// idle window's resident memory, then the peak while it opens, in kB, then
// the size it opened at; 0 if the picture opened whole, width pixels wide
// (0: the HEIC that writeHeic writes).
int heicPeakMemoryRun(const QString &path, int width);

// Writes the HEIC and measures the window opening it, each in a child
// process started now, before this process grows: a child's peak starts at
// the size its parent had when it started it.
void runHeicChildren();

// heic_open against libheif_decode, then the window's peak memory opening
// the HEIC, or which of them failed.
void printHeicResults();

// Reads photo alone, then opens it in the program's window holding the
// start picture, up to its shrunk picture painted and the events that
// follow handled, then redraws the shrunk view alone; prints the median of
// five of each, in ms. 0 if the window showed the photo's width.
int openToShownRun(const QString &photo);
