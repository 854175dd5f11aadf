#include "files/filefailurewording.h"

#include "files/jpegsegments.h"
#include "files/pictureformats.h"

#include <QStringList>

namespace {

QString openedFormats()
{
    QStringList names;
    for (const PictureFormat &format : kPictureFormats)
        names.append(QString::fromLatin1(format.name));
    return names.join(QString::fromUtf16(u"、"));
}

QString sentence(const char16_t *text)
{
    return QString::fromUtf16(text);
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
    case FileProblem::Damaged:
        return sentence(u"画像のデータが壊れているか、途中で切れています。");
    case FileProblem::NoPixels:
        return sentence(u"画像の幅または高さが 0 です。");
    case FileProblem::TooLarge:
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
    return sentence(u"原因のわからないエラーが発生しました。");
}

QString FileFailureMessage(FileAction action, const QString &fileName, const PictureFileError &error)
{
    const char16_t *frame = action == FileAction::Open ? u"ファイル「%1」を開けませんでした。\n%2"
                                                       : u"ファイル「%1」を保存できませんでした。\n%2";
    return QString::fromUtf16(frame).arg(fileName, FileProblemSentence(error));
}
