#pragma once
// The picture formats the program opens, one row each: BMP, JPEG, PNG, GIF
// (its first frame), TIFF (its first page), WebP, HEIF (HEVC-coded, as
// phones write it) and AVIF (AV1-coded), the last two of their primary
// image. The loader and the Open dialog both read this table, and nothing
// else names a format.
//
// A file's format is told by its first bytes, never by its name:
// PictureFormatOf gives the row whose signature the file starts with, or
// none. HEIF and AVIF files are told by their file type box and its brands,
// and where these leave the coding open, by that of the primary image
// (heif/heifcoding.h). The loader hands the file to Qt's image reader of that row
// alone, or to libheif for the rows that name no Qt reader, so that a file
// of any other kind (an icon, a cursor, TGA, XPM, XBM, WBMP, the portable
// bitmaps, MNG, a video, ...) is refused before any decoder sees it, as
// NotAPicture, whose sentence lists the rows' names in their order. Plain
// data and Qt strings: no widget, no image reader.
//
// Each row also gives the Open dialog its file type: a description and name
// patterns. The two rows that lead the dialog come before its entry for
// every picture, the others after it.

#include "files/heif/heifcoding.h"

#include <QString>

#include <array>
#include <cstddef>
#include <string_view>

struct PictureFormat {
    const char *name;             // as people know it, in the refusal's list
    const char *reader;           // the format key of Qt's image reader; nullptr: read by libheif
    bool (*startsFile)(std::string_view head); // whether a file's first bytes tell this format
    const char16_t *description;  // the Open dialog's words for it
    const char *patterns;         // the Open dialog's name patterns, separated by ";"
    bool leadsDialog;             // whether its entry comes before the one for every picture
};

// How many of a file's first bytes PictureFormatOf needs to tell any format:
// a HEIF file whose brands leave its coding open is told by its meta box,
// which writers put right after the file type box.
constexpr std::size_t kSignatureBytes = 64 * 1024;

inline constexpr std::array<PictureFormat, 8> kPictureFormats{{
    {"BMP", "bmp", [](std::string_view h) { return h.starts_with("BM"); },
     u"ビットマップ(*.bmp)", "*.bmp;*.dib", true},
    {"JPEG", "jpeg", [](std::string_view h) { return h.starts_with("\xFF\xD8"); },
     u"jpegファイル(*.jpg)", "*.jpg;*.jpeg;*.jpe;*.jfif", true},
    {"PNG", "png", [](std::string_view h) { return h.starts_with("\x89PNG\r\n\x1A\n"); },
     u"PNG画像", "*.png", false},
    {"GIF", "gif", [](std::string_view h) { return h.starts_with("GIF87a") || h.starts_with("GIF89a"); },
     u"GIF画像", "*.gif", false},
    // Classic TIFF (42) and BigTIFF (43, of 64-bit offsets), either byte order.
    {"TIFF", "tiff",
     [](std::string_view h) {
         return h.starts_with(std::string_view("II\x2A\0", 4)) || h.starts_with(std::string_view("MM\0\x2A", 4))
             || h.starts_with(std::string_view("II\x2B\0", 4)) || h.starts_with(std::string_view("MM\0\x2B", 4));
     },
     u"TIFF画像", "*.tif;*.tiff", false},
    // A RIFF container whose form type is WEBP.
    {"WebP", "webp",
     [](std::string_view h) { return h.size() >= 12 && h.starts_with("RIFF") && h.substr(8, 4) == "WEBP"; },
     u"WebP画像", "*.webp", false},
    {"HEIF", nullptr, [](std::string_view h) { return HeifCodingOf(h) == HeifCoding::Hevc; },
     u"HEIF画像", "*.heic;*.heif;*.hif", false},
    {"AVIF", nullptr, [](std::string_view h) { return HeifCodingOf(h) == HeifCoding::Av1; },
     u"AVIF画像", "*.avif", false},
}};

// The row whose signature head starts with, or nullptr. head is the file's
// first kSignatureBytes bytes, or the whole file when it is shorter.
const PictureFormat *PictureFormatOf(std::string_view head);
