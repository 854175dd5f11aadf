#pragma once
// The file-dialog control: its settings persist from one use to the next,
// FileName included, so each dialog starts on the name the previous one left.
//
// How the dialog is shown is a presenter that the program supplies (a Qt
// file dialog, FileDialogPresenter); tests answer through their own.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

class CommonDialog
{
public:
    enum class Kind { Open, Save };

    // Flags that the presenter honours; every other bit is kept but ignored.
    static constexpr std::int32_t kOverwritePrompt = 0x2;
    static constexpr std::int32_t kHideReadOnly = 0x4;
    static constexpr std::int32_t kFileMustExist = 0x1000;

    // What ShowOpen and ShowSave throw when the dialog is dismissed, or when
    // there is no presenter to show it.
    class Cancelled : public std::exception
    {
    public:
        const char *what() const noexcept override { return "file dialog dismissed"; }
    };

    // Shows the dialog modally as kind, starting from the settings of dialog,
    // and returns the chosen file's full path, or no value when dismissed.
    using Presenter = std::function<std::optional<QString>(const CommonDialog &dialog, Kind kind)>;

    // Pairs of a description and a pattern, each part followed by "|".
    QString Filter;
    std::int32_t Flags = 0;
    // 1 names the first entry of Filter; 0 or a number past the end starts on
    // the first entry too.
    std::int16_t FilterIndex = 0;
    // The name the dialog starts on, and afterwards the full path chosen.
    QString FileName;

    void setPresenter(Presenter presenter) { presenter_ = std::move(presenter); }

    // Show the dialog modally and leave the chosen full path in FileName.
    // Throw Cancelled when it is dismissed; FileName is then unchanged.
    void ShowOpen() { show(Kind::Open); }
    void ShowSave() { show(Kind::Save); }

    // The (description, pattern) pairs of Filter in order. A description
    // without a pattern after it is dropped.
    QList<QPair<QString, QString>> filterEntries() const;
    // The entries as Qt name filters: each description exactly as written,
    // with its pattern in parentheses appended only when the description
    // does not already end with it (a Qt name filter applies the patterns in
    // its last parentheses). Patterns separated by ";" become space separated.
    QStringList nameFilters() const;
    // Position in filterEntries() that the dialog starts on.
    int startEntry() const;

private:
    void show(Kind kind);

    Presenter presenter_;
};
