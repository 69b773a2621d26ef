#include "core/CoreData/StoreError.h"

#include "platform/Log.h"

#include <sqlite3.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <utility>

namespace vantrel {

Error storeError(StoreErrorCode code, std::string description, std::optional<Error> underlying)
{
    Error error {kStoreErrorDomain, static_cast<std::int64_t>(code), std::move(description), nullptr};
    if (underlying) {
        error.underlying = std::make_shared<const Error>(std::move(*underlying));
    }
    return error;
}

bool isStoreError(const Error& error, StoreErrorCode code)
{
    return error.domain == kStoreErrorDomain && error.code == static_cast<std::int64_t>(code);
}

namespace {

/** Whether error or one of the failures it stands for is an SQLite failure with one of these primary codes. */
bool hasSqliteCode(const Error& error, std::initializer_list<int> primaryCodes)
{
    for (const Error* cause = &error; cause != nullptr; cause = cause->underlying.get()) {
        if (cause->domain != kSqliteErrorDomain) {
            continue;
        }
        // The code is an extended result code: its low byte is the primary one.
        const auto primary = static_cast<int>(cause->code & 0xff);
        if (std::find(primaryCodes.begin(), primaryCodes.end(), primary) != primaryCodes.end()) {
            return true;
        }
    }
    return false;
}

} // namespace

bool isDamage(const Error& error)
{
    return hasSqliteCode(error, {SQLITE_CORRUPT, SQLITE_NOTADB});
}

bool isBusy(const Error& error)
{
    return hasSqliteCode(error, {SQLITE_BUSY, SQLITE_LOCKED});
}

void logUnresolved(const Error& error)
{
    logFormat("Unresolved error {}, {}", error.text(), error.underlying ? error.underlying->text() : "no details");
}

} // namespace vantrel
