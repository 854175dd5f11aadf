/*
 * Runs the File commands over the window's state: chooseFile shows the shared dialog and turns any
 * failure into no choice, while openWith and save run their work inside tellFailure, which turns
 * every exception into a FileFailure. An Open is split into a read step and a takeIn step, run
 * here in turn or handed to whileOpening. Only takeIn changes the picture, the undo copy and the
 * path, so a failed read leaves all three as they were.
 */
#include "picture/filecommands.h"

#include "picture/guards.h"
#include "picture/passes.h"
#include "files/pictureformats.h"
#include "files/pictureloader.h"
#include "files/picturesaver.h"

#include <QBuffer>
#include <QStringList>

#include <new>

namespace {

QString openFilter()
{
    QString leading, further;
    QStringList every;
    for (const PictureFormat &format : kPictureFormats) {
        const QString patterns = QString::fromLatin1(format.patterns);
        (format.leadsDialog ? leading : further)
            += QString::fromUtf16(format.description) + QLatin1Char('|') + patterns + QLatin1Char('|');
        every.append(patterns);
    }
    // Every format's patterns join the all-pictures entry with ";", so "*.bmp" and "*.jpg;*.jpeg"
    // give "*.bmp;*.jpg;*.jpeg".
    const QString all = QString::fromUtf16(u"すべての画像|") + every.join(QLatin1Char(';')) + QLatin1Char('|');
    return leading + all + further;
}

void prepare(CommonDialog &dialog, const QString &filter)
{
    dialog.Filter = filter;
    // Flags are reset to this one bit on every show, while FileName is kept, so the dialog starts
    // on the last name.
    dialog.Flags = CommonDialog::kHideReadOnly;
    dialog.FilterIndex = 0;
}

// Shows a dialog; no value when it is dismissed or cannot be shown.
template <class Show>
std::optional<QString> chooseFile(CommonDialog &dialog, const QString &filter, Show show) noexcept
{
    std::optional<QString> chosen;
    EndQuietly([&] {
        prepare(dialog, filter);
        (dialog.*show)();
        // Reached only when the show returns, so a dismissal or any other throw leaves chosen
        // empty.
        chosen = dialog.FileName;
    });
    return chosen;
}

// The one place where a failing step of reading or writing fileName becomes
// the failure that the user is told.
template <class Steps>
FileOutcome tellFailure(FileFailure::Action action, const QString &fileName, Steps &&steps) noexcept
{
    try {
        steps();
        return std::nullopt;
    } catch (const PictureFileError &e) {
        // A PictureFileError keeps its own problem. Memory exhaustion becomes OutOfMemory, and any
        // other exception becomes WriteFailed for a save, or ReadFailed for an open or paste.
        return FileFailure{action, fileName, e};
    } catch (const std::bad_alloc &) {
        return FileFailure{action, fileName, PictureFileError(FileProblem::OutOfMemory)};
    } catch (...) {
        return FileFailure{action, fileName,
                           PictureFileError(action == FileFailure::Action::Save ? FileProblem::WriteFailed
                                                                                : FileProblem::ReadFailed)};
    }
}

// Reads with load, then takes the picture in and remembers remembered as
// the opened path (empty: none); a failure is told as action on name.
template <class Load>
FileOutcome openWith(PictureFiles &files, FileFailure::Action action, const QString &name, Load &&load,
                     const QString &remembered) noexcept
{
    std::optional<Picture> picture;
    const OpenSteps steps{
        [&](const ReadProgress &progress) { picture = load(progress); },
        [&] {
            SaveUndoAndAssign(files.PictMain, files.PictSub, std::move(*picture));
            picture.reset();
            files.OpenedPath = remembered;
            // Bumping the abandonment count makes a running vibration pass stop before it copies
            // its blend over the new picture.
            AbandonShakePasses();
        }};
    return tellFailure(action, name, [&] {
        if (files.whileOpening) {
            // whileOpening rethrows a failed read here, where tellFailure catches it, and takeIn
            // does not run.
            files.whileOpening(steps);
            return;
        }
        // Without whileOpening, both steps run on this thread with an empty progress.
        steps.read({});
        steps.takeIn();
    });
}

FileOutcome save(const PictureBox &PictMain, const QString &fileName) noexcept
{
    return tellFailure(FileFailure::Action::Save, fileName, [&] { SavePicture(PictMain.image(), fileName); });
}

} // namespace

const QString kOpenFilter = openFilter();

FileOutcome OpenCommand(PictureFiles files) noexcept
{
    const std::optional<QString> chosen = chooseFile(files.CommonDialog1, kOpenFilter, &CommonDialog::ShowOpen);
    return chosen ? OpenFile(files, *chosen) : std::nullopt;
}

FileOutcome OpenFile(PictureFiles files, const QString &fileName) noexcept
{
    return openWith(
        files, FileFailure::Action::Open, fileName,
        [&](const ReadProgress &progress) { return LoadPicture(fileName, progress); }, fileName);
}

FileOutcome OpenData(PictureFiles files, const QByteArray &bytes) noexcept
{
    return openWith(
        files, FileFailure::Action::Paste, QString(),
        [&](const ReadProgress &progress) {
            QByteArray data = bytes; // shared, never copied: the buffer only reads
            QBuffer buffer(&data);
            buffer.open(QIODevice::ReadOnly);
            return ReadPicture(buffer, progress);
        },
        QString());
}

FileOutcome SaveCommand(PictureFiles files) noexcept
{
    // With no remembered path, as before any Open or after a paste, Save becomes Save As.
    if (files.OpenedPath.isEmpty())
        return SaveAsCommand(files);
    return save(files.PictMain, files.OpenedPath);
}

FileOutcome SaveAsCommand(PictureFiles files) noexcept
{
    // A failed redraw ends the command with no dialog and no failure told.
    if (!EndQuietly([&] { files.PictMain.refresh(); }))
        return std::nullopt;
    const std::optional<QString> chosen = chooseFile(files.CommonDialog1, kSaveAsFilter, &CommonDialog::ShowSave);
    return chosen ? save(files.PictMain, *chosen) : std::nullopt;
}
