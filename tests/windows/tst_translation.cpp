// The English localisation table: loaded for an English locale (and where no table of the
// user's language exists), complete, and saying what a reader on this desktop sees: the
// application lives in the system tray, not in a menu bar at the top of the screen.

#include "SettingsTestEnv.h"
#include "TestPreferences.h"

#include "platform/gui/Translation.h"
#include "windows/ConfigurationPart.h"
#include "windows/ConnectionView.h"
#include "windows/WelcomeView.h"
#include "windows/WindowSlot.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QTranslator>
#include <QXmlStreamReader>

using namespace SettingsTest;

namespace {

// The key still speaks of the menu bar; the English table must map it to wording about the system
// tray.
const char *const kWelcomeKey
    = "This app is very minimal. It only exists in the menu bar at the top. Click the icon to "
      "start.";
// Looked up in the ConfigurationPart context, as keysAreTheSourceTexts does.
const char *const kReconnectKey = "If you click the lamp in the menu bar, you should see your "
                                  "lights now. If not, you can try to re-connect.";
// The English text equals this key, which is what the exact comparison on the debug link relies
// on.
const char *const kSendDebugKey = "Connection trouble? Click to send debug data!";

// Lists the .ts files of the source translations folder, not its subfolders, as full paths; a
// missing folder gives an empty list, which tablesAreComplete rejects.
QStringList tsFiles()
{
    const QDir dir(QStringLiteral(LANTERLY_SOURCE_DIR "/resources/translations"));
    QStringList files;
    for (const QString &name : dir.entryList({QStringLiteral("*.ts")}, QDir::Files))
        files << dir.filePath(name);
    return files;
}

} // namespace

// m_english is a member so the installed translator lives as long as the tests that use it.
class TestTranslation : public QObject
{
    Q_OBJECT

    QTranslator m_english;

private slots:
    void initTestCase()
    {
        CoreTestEnv::enableTestMode();
        // Loaded for en_US and installed application-wide, so views built by later tests show the
        // table's text rather than the raw keys.
        QVERIFY(loadTranslation(m_english, QLocale(QLocale::English, QLocale::UnitedStates)));
        QVERIFY(QApplication::installTranslator(&m_english));
    }
    void init() { testPreferences().clear(); }

    void englishIsTheFallback_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("en_GB") << QLocale(QLocale::English, QLocale::UnitedKingdom);
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany);
        // The C locale has no language at all and must still end up with the English table.
        QTest::newRow("C") << QLocale::c();
    }
    void englishIsTheFallback()
    {
        QFETCH(QLocale, locale);
        QTranslator translator;
        QVERIFY(loadTranslation(translator, locale));
        // language() reports the language the loaded table declares.
        QCOMPARE(translator.language(), QStringLiteral("en"));
        QVERIFY(translator.translate("ConnectionView", kSendDebugKey)
                    .startsWith(QStringLiteral("Connection trouble?")));
    }

    void welcomeSpeaksOfTheSystemTray()
    {
        WelcomeView view(testPreferences());
        auto *sentence = view.findChild<QLabel *>("welcomeSentence");
        QVERIFY(sentence);
        QVERIFY2(
            sentence->text().contains(QStringLiteral("system tray")), qPrintable(sentence->text()));
        QVERIFY(!sentence->text().contains(QStringLiteral("menu bar")));
    }

    void connectionHintSpeaksOfTheSystemTray()
    {
        SettingsTestEnv env;
        env.settings().setBridgeConnected(true);
        WindowSlot debugWindow;
        std::unique_ptr<QWidget> pane(
            new ConnectionView(&env.settings(), &env.app.link(), debugWindow, QString()));
        auto *hint = pane->findChild<QLabel *>("reconnectHint");
        QVERIFY(hint);
        QVERIFY2(hint->text().contains(QStringLiteral("system tray")), qPrintable(hint->text()));
        QVERIFY(!hint->text().contains(QStringLiteral("menu bar")));

        // After disconnecting, the debug link's text is compared whole, not just searched.
        env.settings().setBridgeConnected(false);
        auto *link = pane->findChild<QLabel *>("sendDebugLink");
        QVERIFY(link);
        QCOMPARE(link->text(), QStringLiteral("Connection trouble? Click to send debug data!"));
    }

    // The keys stay the original texts; only the table says it the Linux way.
    void keysAreTheSourceTexts()
    {
        // Goes through every installed translator, so the result shows the table's text for this
        // key.
        QVERIFY(QCoreApplication::translate("WelcomeView", kWelcomeKey).contains("system tray"));
        QVERIFY(QCoreApplication::translate("ConfigurationPart", kReconnectKey)
                    .contains("system tray"));
    }

    // Every entry of every table is translated (for English mostly by the source text itself).
    void tablesAreComplete()
    {
        const QStringList files = tsFiles();
        QVERIFY(!files.isEmpty());
        for (const QString &path : files) {
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            QXmlStreamReader xml(&file);
            QString context, source;
            int messages = 0;
            while (!xml.atEnd()) {
                xml.readNext();
                if (!xml.isStartElement())
                    continue;
                // In a .ts file "name" is the context's name and precedes its messages, so the
                // last one read is the context of the messages that follow.
                if (xml.name() == QLatin1String("name"))
                    context = xml.readElementText();
                else if (xml.name() == QLatin1String("source"))
                    source = xml.readElementText();
                else if (xml.name() == QLatin1String("translation")) {
                    ++messages;
                    const QString type = xml.attributes().value("type").toString();
                    const QString where = path + ": " + context + ": " + source;
                    QVERIFY2(
                        type != QLatin1String("unfinished"), qPrintable("unfinished: " + where));
                    // IncludeChildElements lets a plural translation, whose text sits in child
                    // elements, be read without an error and counted as non-empty.
                    QVERIFY2(!xml.readElementText(QXmlStreamReader::IncludeChildElements).isEmpty(),
                        qPrintable("empty: " + where));
                }
            }
            // Checked after the loop because atEnd() also becomes true when the reader stops on
            // malformed XML.
            QVERIFY2(!xml.hasError(), qPrintable(path + ": " + xml.errorString()));
            // A file with no translation element at all also fails.
            QVERIFY(messages > 0);
        }
    }
};

QTEST_MAIN(TestTranslation)
#include "tst_translation.moc"
