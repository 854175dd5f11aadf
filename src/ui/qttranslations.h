#pragma once
// Qt's own words in the desktop's language.
//
// InstallQtTranslations loads Qt's translation for the system locale (the
// qtbase catalogue of the languages the desktop asks for, from folder) into
// the running application, so that what Qt itself draws follows the
// desktop: the file dialog, the message boxes' buttons, the names of keys
// in the menus' shortcuts, the text fields' context menus. The program's
// own captions are no translatable text and stay as they are in every
// locale. A language Qt has no translation for, or no translations
// installed at all, leaves Qt's English, quietly.
//
// The window keeps its left-to-right layout whatever the language: a
// translation for a right-to-left language would otherwise mirror it, under
// captions that are Japanese.

#include <QLibraryInfo>
#include <QString>

// Needs the application object; call it once, before any window is made.
void InstallQtTranslations(const QString &folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath));
