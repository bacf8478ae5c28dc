/*
 * Looks up the locale's "lanterly" table under :/translations, trying its language names joined by
 * "_", and otherwise loads lanterly_en.
 */
#include "platform/gui/Translation.h"

#include <QLocale>
#include <QTranslator>

bool loadTranslation(QTranslator &translator, const QLocale &locale)
{
    const QString directory = QStringLiteral(":/translations");
    return translator.load(locale, QStringLiteral("lanterly"), QStringLiteral("_"), directory)
        || translator.load(QStringLiteral("lanterly_en"), directory);
}
