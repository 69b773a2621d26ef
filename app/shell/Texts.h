#pragma once

#include <QString>

namespace vantrel::app {

/**
 * The user-visible text for a key of the application's string table (its English translation, compiled into
 * the program); a key the table does not have yields the key itself.
 */
QString text(const char* key);

/** Loads the string table into the running application; false when the compiled table is missing. */
bool installStringTable();

} // namespace vantrel::app
