// The string table in the language of the locale: ctest runs this program once per locale (LANG), naming the
// language whose texts must appear in VANTREL_EXPECTED_LANGUAGE ("en" or "de").

#include "app/shell/ServiceErrorText.h"
#include "app/shell/Texts.h"

#include "core/service/AbstractAPI.h"
#include "core/service/NetworkError.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QMap>
#include <QTest>
#include <QXmlStreamReader>

// Registers Error with Qt's meta-type system, which QTest::addColumn<Error> and QFETCH need before
// Error values can sit in a data table.
Q_DECLARE_METATYPE(vantrel::Error)

namespace vantrel::app {
namespace {

// Only the exact value "de" selects the German column; "en" or any other value makes every
// comparison expect the English text.
bool germanExpected()
{
    return qEnvironmentVariable("VANTREL_EXPECTED_LANGUAGE") == QStringLiteral("de");
}

/** Each message id of a Linguist file, with whether its translation is finished and not empty. */
QMap<QString, bool> translatedIds(const QString& path)
{
    // Returns an empty map when the file cannot be opened; everyEnglishTextHasAFinishedGermanOne
    // catches that for the English file through its size check.
    QMap<QString, bool> ids;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return ids;
    }
    QXmlStreamReader xml(&file);
    // Holds the id of the last message start tag seen, and each translation is filed under it, so
    // a translation is tied to the message that encloses it.
    QString id;
    while (!xml.atEnd()) {
        // Only start tags matter here; end tags, text and comments are skipped.
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (xml.name() == QStringLiteral("message")) {
            id = xml.attributes().value(QStringLiteral("id")).toString();
        } else if (xml.name() == QStringLiteral("translation")) {
            // A translation counts as unfinished whenever it has any non-empty type attribute,
            // such as the one the translation tools set on unfinished entries; a missing attribute
            // reads as empty and so as finished.
            const bool unfinished = !xml.attributes().value(QStringLiteral("type")).isEmpty();
            // IncludeChildElements also collects text from nested elements such as plural forms,
            // so a plural translation counts as filled when any of its forms has text.
            const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            // A repeated id overwrites the earlier entry, so the last translation with that id
            // decides.
            ids.insert(id, !unfinished && !text.trimmed().isEmpty());
        }
    }
    return ids;
}

} // namespace

// Checks, in whichever language ctest set through LANG, plain and plural texts, Qt's own button
// texts and error messages. It also checks that every English string id has a finished German
// translation in the source files.
class TranslationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Fails at once if ctest named no language, because germanExpected would otherwise quietly
        // expect English.
        QVERIFY(!qEnvironmentVariable("VANTREL_EXPECTED_LANGUAGE").isEmpty());
        // QLocale() is the default locale, which follows LANG, so this loads the table for the
        // language under test and must succeed before any lookup.
        QVERIFY(installStringTable(QLocale()));
    }

    void textsAndPluralsFollowTheLocale_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<int>("count"); // -1: a text that counts nothing
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        QTest::newRow("a button") << QByteArray("crv_edit_assign") << -1 << QStringLiteral("Assign")
                                  << QStringLiteral("Zuweisen");
        QTest::newRow("a text with a place for a value")
            << QByteArray("crv_status_logged_in_as") << -1 << QStringLiteral("Logged in as: %1")
            << QStringLiteral("Angemeldet als: %1");
        // The same plural key with 1, 2 and 0: 1 takes the singular, while 2 and 0 both take the
        // plural in English and in German.
        QTest::newRow("one forward") << QByteArray("crv_forwards_remove_confirm") << 1
                                     << QStringLiteral("Are you sure you want to remove 1 forwarded service?")
                                     << QStringLiteral("Möchten Sie 1 weitergeleiteten Dienst wirklich entfernen?");
        QTest::newRow("two forwards") << QByteArray("crv_forwards_remove_confirm") << 2
                                      << QStringLiteral("Are you sure you want to remove 2 forwarded services?")
                                      << QStringLiteral("Möchten Sie 2 weitergeleitete Dienste wirklich entfernen?");
        QTest::newRow("no forward") << QByteArray("crv_forwards_remove_confirm") << 0
                                    << QStringLiteral("Are you sure you want to remove 0 forwarded services?")
                                    << QStringLiteral("Möchten Sie 0 weitergeleitete Dienste wirklich entfernen?");
        // A key missing from the table comes back as the key itself in both languages.
        QTest::newRow("an unknown key is itself")
            << QByteArray("crv_no_such_key") << -1 << QStringLiteral("crv_no_such_key")
            << QStringLiteral("crv_no_such_key");
    }

    void textsAndPluralsFollowTheLocale()
    {
        QFETCH(QByteArray, key);
        QFETCH(int, count);
        QFETCH(QString, english);
        QFETCH(QString, german);
        // A negative count selects the overload without a number; 0 and above go through the
        // plural-aware overload.
        const QString shown = count < 0 ? text(key.constData()) : text(key.constData(), count);
        QCOMPARE(shown, germanExpected() ? german : english);
    }

    // Qt speaks French too, but the window does not: its buttons stay English like the rest.
    void qtsOwnTextsSpeakTheWindowsLanguage()
    {
        // Without Qt's German catalogue in Qt's translations folder the check cannot pass, so the
        // test skips instead of failing.
        if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm"))) {
            QSKIP("Qt's own translations are not installed");
        }
        // A German "Abbrechen" here shows that installStringTable also loaded Qt's own catalogue
        // for the locale's language.
        const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
        QCOMPARE(cancel, germanExpected() ? QStringLiteral("Abbrechen") : QStringLiteral("Cancel"));
    }

    void aNetworkFailureIsSaidInTheWindowsLanguageAndAServiceErrorInItsOwnWords_data()
    {
        QTest::addColumn<Error>("error");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        QTest::newRow("no connection")
            << noConnectionError()
            << QStringLiteral("You are not connected to the internet. Check your network and try again.")
            << QStringLiteral(
                   "Sie sind nicht mit dem Internet verbunden. Prüfen Sie Ihr Netzwerk und versuchen Sie es erneut.");
        // For a network error, the translated sentence is followed by the raw detail in
        // parentheses, and that detail stays untranslated.
        QTest::newRow("refused")
            << networkError(NetworkError::kCannotConnectToHost, "Could not connect: refused")
            << QStringLiteral(
                   "The service cannot be reached. Check your network and try again. (Could not connect: refused)")
            << QStringLiteral("Der Dienst ist nicht erreichbar. Prüfen Sie Ihr Netzwerk und versuchen Sie es erneut. "
                              "(Could not connect: refused)");
        // An Error built directly with a message of its own is shown unchanged in either language.
        QTest::newRow("the service's words") << Error {"Invalid code", 400, "Invalid code", nullptr}
                                             << QStringLiteral("Invalid code") << QStringLiteral("Invalid code");
    }

    void aNetworkFailureIsSaidInTheWindowsLanguageAndAServiceErrorInItsOwnWords()
    {
        QFETCH(Error, error);
        QFETCH(QString, english);
        QFETCH(QString, german);
        QCOMPARE(serviceErrorText(error), germanExpected() ? german : english);
    }

    void everyEnglishTextHasAFinishedGermanOne()
    {
        // The macro must expand to a string literal for QStringLiteral; the test reads the .ts
        // sources in that folder, not compiled catalogues.
        const QString folder = QStringLiteral(VANTREL_TRANSLATIONS_DIR);
        const QMap<QString, bool> english = translatedIds(folder + QStringLiteral("/vantrel_en.ts"));
        const QMap<QString, bool> german = translatedIds(folder + QStringLiteral("/vantrel_de.ts"));
        // Keeps a missing or empty English file from passing the loop below without checking
        // anything.
        QVERIFY(english.size() > 0);
        for (auto it = english.cbegin(); it != english.cend(); ++it) {
            QVERIFY2(it.value(), qPrintable(QStringLiteral("no English text for ") + it.key()));
            // value(key, false) treats an id that the German file lacks as untranslated.
            QVERIFY2(german.value(it.key(), false), qPrintable(QStringLiteral("no German text for ") + it.key()));
        }
        // The loop only walks English ids; comparing the sorted key lists also fails on ids that
        // exist only in German.
        QCOMPARE(german.keys(), english.keys());
    }
};

} // namespace vantrel::app

// The GUI-less main builds a QCoreApplication, which is enough because only text lookups run here.
QTEST_GUILESS_MAIN(vantrel::app::TranslationTest)
#include "TranslationTest.moc"
