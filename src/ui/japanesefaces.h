#pragma once
// The faces of the program's Japanese captions (the toolbar's, the About
// window's title lines), first choice first: a compact proportional Japanese
// sans-serif, then a free one of the same cut where that is missing.

#include <QString>
#include <QStringList>

QStringList JapaneseFaces();
// The same faces as a style sheet's font-family value, each quoted.
QString JapaneseFacesCss();
