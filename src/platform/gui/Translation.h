#pragma once

class QLocale;
class QTranslator;

// Loads into translator the localisation table for locale from the application's resources:
// the table of its language where there is one, the English table otherwise. The source texts
// are keys and not always what a reader on this desktop should see, so English is the fallback
// rather than the keys themselves. False when no table could be loaded.
bool loadTranslation(QTranslator &translator, const QLocale &locale);
