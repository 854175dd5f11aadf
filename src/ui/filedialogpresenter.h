#pragma once
// Shows a CommonDialog as Qt's own file dialog (never the desktop's native
// one, so that it looks and behaves the same everywhere, offscreen too).
//
// The dialog offers the entries of Filter with their descriptions exactly as
// written, lists the files whose names match the chosen entry's patterns in
// any letter case, starts on the entry FilterIndex names and on FileName
// (its folder and its name), asks nothing before replacing a file, adds no
// suffix, and in Open takes any typed name, existing or not, matching a
// pattern or not.
// kOverwritePrompt and kFileMustExist in Flags turn the prompt and the
// existence check on.

#include "picture/commondialog.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class FileDialogPresenter
{
public:
    explicit FileDialogPresenter(QWidget *parent = nullptr) : parent_(parent) { }

    // Shows the dialog modally to the parent and returns the chosen file's
    // full path, or no value when it is dismissed.
    std::optional<QString> operator()(const CommonDialog &dialog, CommonDialog::Kind kind) const;

private:
    QPointer<QWidget> parent_;
};
