#pragma once

#include <QLocale>
#include <QString>

namespace vantrel::app {

/*
 * Every text the window shows comes from the string table by key ("crv_..."). The keys are translation ids:
 * lupdate finds each text("...") call (the build's update_translations target refreshes the Linguist files in
 * app/translations/), and the key must be written out at the call for it to be found.
 */

/** The user-visible text for a key in the chosen language; a key the table does not have yields the key itself. */
QString text(const char* key);

/**
 * The text for a key that counts something: "%n" in it becomes count, in the singular or plural form the
 * language uses for that count.
 */
QString text(const char* key, int count);

/**
 * Loads the string table for the locale's languages into the running application: English always, then the
 * first of the locale's languages the program is translated into, which takes precedence (a text it lacks
 * falls back to English). Qt's own texts (standard buttons, file dialogs) follow in that language where Qt's
 * translations are installed. False when the English table is missing.
 */
bool installStringTable(const QLocale& locale);

} // namespace vantrel::app
