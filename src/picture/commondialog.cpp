/*
 * Shows the dialog through its presenter and reads Filter's "|"-separated text as entries, Qt name
 * filters and a starting entry.
 */
#include "picture/commondialog.h"

void CommonDialog::show(Kind kind)
{
    // A missing presenter counts as a dismissal, and in both cases FileName stays unchanged.
    if (!presenter_)
        throw Cancelled();
    std::optional<QString> chosen = presenter_(*this, kind);
    if (!chosen)
        throw Cancelled();
    FileName = std::move(*chosen);
}

QList<QPair<QString, QString>> CommonDialog::filterEntries() const
{
    QStringList parts = Filter.split(QLatin1Char('|'));
    // The last part follows the final "|"; it is empty in a well-formed text.
    if (!parts.isEmpty() && parts.constLast().isEmpty())
        parts.removeLast();
    QList<QPair<QString, QString>> entries;
    // Parts are taken in pairs, and an odd one left over is dropped, so "A|*.a|B" gives one entry.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        entries.append({parts.at(i), parts.at(i + 1)});
    return entries;
}

QStringList CommonDialog::nameFilters() const
{
    QStringList filters;
    for (const auto &[description, pattern] : filterEntries()) {
        const QString patterns = pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        const QString suffix = QLatin1Char('(') + patterns + QLatin1Char(')');
        // For "Pictures" and "*.bmp;*.jpg" this gives "Pictures (*.bmp *.jpg)"; an empty
        // description gives only the parentheses.
        if (description.endsWith(suffix))
            filters.append(description);
        else if (description.isEmpty())
            filters.append(suffix);
        else
            filters.append(description + QLatin1Char(' ') + suffix);
    }
    return filters;
}

int CommonDialog::startEntry() const
{
    const int count = int(filterEntries().size());
    // FilterIndex counts from 1: with three entries, 3 gives position 2, while 0 or 4 gives 0.
    return FilterIndex >= 1 && FilterIndex <= count ? FilterIndex - 1 : 0;
}
