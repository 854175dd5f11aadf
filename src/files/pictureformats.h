#pragma once
// The picture formats the program opens, one row each: BMP, JPEG, PNG, GIF
// (its first frame), TIFF (its first page) and WebP. The loader and the Open
// dialog both read this table, and nothing else names a format.
//
// A file's format is told by its first bytes, never by its name:
// PictureFormatOf gives the row whose signature the file starts with, or
// none. The loader hands the file to Qt's image reader of that row alone, so
// that a file of any other kind (an icon, a cursor, TGA, XPM, XBM, WBMP, the
// portable bitmaps, MNG, ...) is refused before any decoder sees it, as
// NotAPicture, whose sentence lists the rows' names in their order. Plain
// data and Qt strings: no widget, no image reader.
//
// Each row also gives the Open dialog its file type: a description and name
// patterns. The two rows that lead the dialog come before its entry for
// every picture, the others after it.

#include <QString>

#include <array>
#include <cstddef>
#include <string_view>

struct PictureFormat {
    const char *name;             // as people know it, in the refusal's list
    const char *reader;           // the format key of Qt's image reader
    bool (*startsFile)(std::string_view head); // whether a file's first bytes are its signature
    const char16_t *description;  // the Open dialog's words for it
    const char *patterns;         // the Open dialog's name patterns, separated by ";"
    bool leadsDialog;             // whether its entry comes before the one for every picture
};

// How many of a file's first bytes PictureFormatOf needs to tell any format.
constexpr std::size_t kSignatureBytes = 12;

inline constexpr std::array<PictureFormat, 6> kPictureFormats{{
    {"BMP", "bmp", [](std::string_view h) { return h.starts_with("BM"); },
     u"ビットマップ(*.bmp)", "*.bmp;*.dib", true},
    {"JPEG", "jpeg", [](std::string_view h) { return h.starts_with("\xFF\xD8"); },
     u"jpegファイル(*.jpg)", "*.jpg;*.jpeg;*.jpe;*.jfif", true},
    {"PNG", "png", [](std::string_view h) { return h.starts_with("\x89PNG\r\n\x1A\n"); },
     u"PNG画像", "*.png", false},
    {"GIF", "gif", [](std::string_view h) { return h.starts_with("GIF87a") || h.starts_with("GIF89a"); },
     u"GIF画像", "*.gif", false},
    // Classic TIFF, either byte order.
    {"TIFF", "tiff",
     [](std::string_view h) {
         return h.starts_with(std::string_view("II\x2A\0", 4)) || h.starts_with(std::string_view("MM\0\x2A", 4));
     },
     u"TIFF画像", "*.tif;*.tiff", false},
    // A RIFF container whose form type is WEBP.
    {"WebP", "webp",
     [](std::string_view h) { return h.size() >= 12 && h.starts_with("RIFF") && h.substr(8, 4) == "WEBP"; },
     u"WebP画像", "*.webp", false},
}};

// The row whose signature head starts with, or nullptr. head is the file's
// first kSignatureBytes bytes, or the whole file when it is shorter.
const PictureFormat *PictureFormatOf(std::string_view head);
