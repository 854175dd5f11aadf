/*
 * Installs Qt's qtbase translation for the system locale when it loads, deletes the unused
 * translator otherwise, then keeps the layout left-to-right.
 */
#include "ui/qttranslations.h"

#include <QGuiApplication>
#include <QLocale>
#include <QTranslator>

void InstallQtTranslations(const QString &folder)
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"), folder))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}
