/*
 * Lists the caption faces and joins them, each quoted, for a style sheet: faces A and B give "A",
 * "B".
 */
#include "ui/japanesefaces.h"

QStringList JapaneseFaces()
{
    return {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic")};
}

QString JapaneseFacesCss()
{
    QStringList quoted;
    for (const QString &face : JapaneseFaces())
        quoted << QLatin1Char('"') + face + QLatin1Char('"');
    return quoted.join(QStringLiteral(", "));
}
