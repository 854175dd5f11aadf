/*
 * Builds the Japanese failure text. FileFailureMessage chooses the opening line by action and
 * appends FileProblemSentence, which maps each FileProblem to one sentence. UnreadableVariant is
 * handed on to variantSentence for the variant's own wording. Sizes and bits come from the
 * PictureFileError, the list of formats from kPictureFormats, and the limit on segments from
 * kMaxJpegMetadataSegments.
 */
#include "files/filefailurewording.h"

#include "files/jpegsegments.h"
#include "files/pictureformats.h"

#include <QStringList>

namespace {

// Joins the names in the table's order with the ideographic comma, so formats named A, B and C
// read as A、B、C. An empty table gives an empty string.
QString openedFormats()
{
    QStringList names;
    for (const PictureFormat &format : kPictureFormats)
        names.append(QString::fromLatin1(format.name));
    return names.join(QString::fromUtf16(u"、"));
}

// Every sentence is written as a u"" literal and decoded as UTF-16 here, so the Japanese text
// needs no other encoding step.
QString sentence(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// A variant the program cannot read, named as the header tells it: what it
// is (spaced where it starts or ends in Latin letters or digits), and the
// format it is a kind of.
QString variantSentence(const PictureFileError &error)
{
    // The two-argument arg fills %1 and %2 in one pass, so a % marker inside the inserted variant
    // text is not filled in a second time.
    const auto kind = [](const QString &what, const char *format) {
        return sentence(u"この画像は%1です。この種類の %2 は、このプログラムでは読めません。")
            .arg(what, QString::fromLatin1(format));
    };
    // Formatted once for the cases that print it: for TiffSampleBits, 12 gives " 1 サンプル 12 ビットの
    // TIFF ".
    const QString bits = QString::number(error.bits());
    switch (error.variant()) {
    // Unnamed leaves the switch and gets the general sentence at the end, as does any value that
    // no case names.
    case FormatVariant::Unnamed:
        break;
    case FormatVariant::JpegPrecision:
        // A precision of zero or less is never printed; the sentence then says only that it is
        // more than 8 bits.
        if (error.bits() <= 0)
            return kind(sentence(u" 8 ビットを超える精度の JPEG "), "JPEG");
        return kind(sentence(u" %1 ビット精度の JPEG ").arg(bits), "JPEG");
    case FormatVariant::JpegLossless:
        return kind(sentence(u"ロスレス(可逆圧縮)の JPEG "), "JPEG");
    case FormatVariant::JpegHierarchical:
        return kind(sentence(u"階層符号化の JPEG "), "JPEG");
    case FormatVariant::TiffSampleBits:
        return kind(sentence(u" 1 サンプル %1 ビットの TIFF ").arg(bits), "TIFF");
    case FormatVariant::TiffCmyk16:
        return kind(sentence(u" 1 サンプル 16 ビットの CMYK の TIFF "), "TIFF");
    case FormatVariant::BigTiff:
        return kind(sentence(u" 64 ビット版(BigTIFF)の TIFF "), "TIFF");
    case FormatVariant::BmpWithJpeg:
        return kind(sentence(u" JPEG を中に収めた BMP "), "BMP");
    case FormatVariant::BmpWithPng:
        return kind(sentence(u" PNG を中に収めた BMP "), "BMP");
    // HEIF and AVIF name no variant, so they skip kind and give a whole sentence of their own.
    case FormatVariant::HeifFeature:
        return sentence(u"この HEIF ファイルは、このプログラムでは読めない機能を使っています。");
    case FormatVariant::AvifFeature:
        return sentence(u"この AVIF ファイルは、このプログラムでは読めない機能を使っています。");
    }
    return sentence(u"この画像は、このプログラムで開ける形式のうち、読めない種類のものです。");
}

} // namespace

// The switch names every kind, so that a kind added without its sentence is
// a compiler warning.
QString FileProblemSentence(const PictureFileError &error)
{
    switch (error.problem()) {
    case FileProblem::NoFileName:
        return sentence(u"ファイル名が指定されていません。");
    case FileProblem::Missing:
        return sentence(u"ファイルまたはフォルダーが見つかりません。");
    case FileProblem::NoAccess:
        return sentence(u"このファイルまたはフォルダーにアクセスする権限がありません。");
    case FileProblem::NotAFile:
        return sentence(u"この名前はフォルダーやデバイスなどを指していて、通常のファイルではありません。");
    case FileProblem::NameTooLong:
        return sentence(u"ファイル名またはフォルダー名が長すぎます。");
    case FileProblem::NotAPicture:
        return sentence(u"この種類のファイルは、このプログラムで開ける画像ではありません。開けるのは %1 の画像です。")
            .arg(openedFormats());
    case FileProblem::UnreadableVariant:
        return variantSentence(error);
    case FileProblem::Damaged:
        return sentence(u"画像のデータが壊れているか、途中で切れています。");
    case FileProblem::NoPixels:
        return sentence(u"画像の幅または高さが 0 です。");
    case FileProblem::TooLarge:
        // A width or height of zero or less is not quoted, so such a size gives the sentence
        // without numbers. A size of 6000 by 4000 is shown as 6000 × 4000.
        if (error.width() <= 0 || error.height() <= 0)
            return sentence(u"この画像は大きすぎて開けません。");
        return sentence(u"この画像は %1 × %2 ピクセルで、開ける大きさを超えています。")
            .arg(QString::number(error.width()), QString::number(error.height()));
    case FileProblem::TooLargeForBmp:
        return sentence(u"画像が大きすぎて、BMP ファイルに収まりません。");
    case FileProblem::TooManyMetadataSegments:
        return sentence(u"この JPEG ファイルには、付加情報の区画が %1 個を超えて含まれています。")
            .arg(kMaxJpegMetadataSegments);
    case FileProblem::OutOfMemory:
        return sentence(u"メモリが足りません。");
    case FileProblem::DiskFull:
        return sentence(u"ディスクの空き容量が足りないか、ファイルの大きさが上限を超えています。");
    case FileProblem::ReadOnly:
        return sentence(u"このファイルまたはディスクは読み取り専用です。");
    case FileProblem::ReadFailed:
        return sentence(u"データの読み込み中にエラーが発生しました。");
    case FileProblem::WriteFailed:
        return sentence(u"データの書き込み中にエラーが発生しました。");
    }
    // Reached only when problem() holds a value that no case names, because every named case
    // returns.
    return sentence(u"原因のわからないエラーが発生しました。");
}

QString FileFailureMessage(FileAction action, const QString &fileName, const PictureFileError &error)
{
    // Open breaks out of the switch, so its wording at the end also serves any action value that
    // no case names.
    switch (action) {
    case FileAction::Open:
        break;
    case FileAction::Save:
        // Both strings go into one arg call, so a file name that holds %1 or %2 is inserted as it
        // is. It is not filled in by the problem sentence.
        return QString::fromUtf16(u"ファイル「%1」を保存できませんでした。\n%2").arg(fileName, FileProblemSentence(error));
    case FileAction::Paste:
        // The file name is not used here, because pasted data has no file.
        return QString::fromUtf16(u"クリップボードの画像を貼り付けられませんでした。\n%1").arg(FileProblemSentence(error));
    }
    return QString::fromUtf16(u"ファイル「%1」を開けませんでした。\n%2").arg(fileName, FileProblemSentence(error));
}
