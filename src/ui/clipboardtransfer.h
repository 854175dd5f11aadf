#pragma once
// What the clipboard holds to paste, and the paste item that follows it.
//
// A paste takes, from what the clipboard (or any QMimeData) holds, in turn:
// the first local file of a text/uri-list (percent-encoded, as file
// managers write it) whose first bytes tell a picture, which opens as Open
// opens it; else picture data of a kind of kTakenPictureTypes
// (files/picturetransfer.h), or a picture that another part of this process
// put there, each read by the loader as a file's bytes are; else the first
// local file of the list, so that Open tells why it is no picture. Text, an
// empty clipboard or URLs that are no local files give nothing to paste.
//
// ClipboardTransfer keeps the paste item enabled exactly while the
// clipboard holds something to paste, following every change of the
// clipboard. It looks at the kinds held and the file list, never at a
// file's contents or the picture data.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QMimeData;

// What a paste opens: picture data, or a local file; neither: nothing.
struct PasteSource {
    QByteArray data;
    QString file;

    bool isEmpty() const { return data.isEmpty() && file.isEmpty(); }
};

PasteSource PasteSourceOf(const QMimeData *data);

// Whether data holds anything PasteSourceOf could take.
bool OffersPaste(const QMimeData *data);

class ClipboardTransfer : public QObject
{
public:
    // Follows the application's clipboard for paste, from now on.
    explicit ClipboardTransfer(QAction *paste, QObject *parent = nullptr);

    // What the application's clipboard holds to paste now.
    static PasteSource clipboardSource();

private:
    void follow();

    QPointer<QAction> paste_;
};
