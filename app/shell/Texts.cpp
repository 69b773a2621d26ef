#include "app/shell/Texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace vantrel::app {
namespace {

// Where the build puts the compiled string tables, vantrel_<language>.qm.
constexpr const char* kTableFolder = ":/translations";

// Installs a translator loaded by load into the application, which owns it from then on; false when it found no file.
template <class Load> bool installTranslator(Load load)
{
    auto table = std::make_unique<QTranslator>(QCoreApplication::instance());
    if (!load(*table)) {
        return false;
    }
    QCoreApplication::installTranslator(table.release()); // the application is its parent
    return true;
}

} // namespace

QString text(const char* key)
{
    // A key without a translation comes back unchanged, which is the lookup rule of the string table.
    return qtTrId(key);
}

QString text(const char* key, int count)
{
    return qtTrId(key, count);
}

bool installStringTable(const QLocale& locale)
{
    const QString folder = QString::fromLatin1(kTableFolder);
    const auto loadEnglish = [&folder](QTranslator& table) {
        return table.load(QStringLiteral("vantrel_en"), folder);
    };
    if (!installTranslator(loadEnglish)) {
        return false;
    }
    // Installed later, so asked first: the first language of the locale the program speaks, then Qt's own texts
    // in that same language (never in one the rest of the window does not speak).
    QString language;
    installTranslator([&locale, &folder, &language](QTranslator& table) {
        if (!table.load(locale, QStringLiteral("vantrel"), QStringLiteral("_"), folder)
            || table.language() == QStringLiteral("en")) {
            return false;
        }
        language = table.language();
        return true;
    });
    if (!language.isEmpty()) {
        installTranslator([&language](QTranslator& table) {
            return table.load(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        });
    }
    return true;
}

} // namespace vantrel::app
