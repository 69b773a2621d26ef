#include "app/shell/Texts.h"

#include <QCoreApplication>
#include <QTranslator>

namespace vantrel::app {

QString text(const char* key)
{
    // A key without a translation comes back unchanged, which is the lookup rule of the string table.
    return QCoreApplication::translate("Vantrel", key);
}

bool installStringTable()
{
    auto* table = new QTranslator(QCoreApplication::instance()); // owned by the application
    if (!table->load(QStringLiteral(":/translations/vantrel_en.qm"))) {
        delete table;
        return false;
    }
    return QCoreApplication::installTranslator(table);
}

} // namespace vantrel::app
