/*
 * Sets up a QFileDialog from a CommonDialog's kind, flags, filters and file name. It runs the
 * dialog modally and turns the first selected file into an absolute path.
 */
#include "ui/filedialogpresenter.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

std::optional<QString> FileDialogPresenter::operator()(const CommonDialog &dialog, CommonDialog::Kind kind) const
{
    QFileDialog fileDialog(parent_);
    // Must come before any other setting takes effect.
    fileDialog.setOption(QFileDialog::DontUseNativeDialog);
    const bool open = kind == CommonDialog::Kind::Open;
    fileDialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // Without kFileMustExist an Open dialog uses AnyFile, so it accepts a typed name even when no
    // such file exists.
    fileDialog.setFileMode(open && (dialog.Flags & CommonDialog::kFileMustExist) ? QFileDialog::ExistingFile
                                                                                 : QFileDialog::AnyFile);
    fileDialog.setOption(QFileDialog::DontConfirmOverwrite, !(dialog.Flags & CommonDialog::kOverwritePrompt));
    fileDialog.setDefaultSuffix(QString());

    // Patterns match names in any letter case: photo.JPG as photo.jpg.
    fileDialog.setFilter(fileDialog.filter() & ~QDir::CaseSensitive);
    const QStringList filters = dialog.nameFilters();
    if (!filters.isEmpty()) {
        fileDialog.setNameFilters(filters);
        // startEntry must index into filters: with three entries it lies between 0 and 2.
        fileDialog.selectNameFilter(filters.at(dialog.startEntry()));
    }
    if (!dialog.FileName.isEmpty())
        fileDialog.selectFile(dialog.FileName);

    if (fileDialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = fileDialog.selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    // Only the first selected file is returned.
    return QFileInfo(chosen.constFirst()).absoluteFilePath();
}
