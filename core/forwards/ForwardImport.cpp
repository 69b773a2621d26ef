/*
 * Checks a file's text before it may replace the stored forwards: the text must be UTF-8 and a
 * JSON object, and each member must be a record with two readable ports and a device object. Any
 * failure gives the same error, code 1 in the import domain.
 */
#include "core/forwards/ForwardImport.h"

#include "core/base/Utf8.h"
#include "core/records/PortNumber.h"

namespace vantrel {
namespace {

bool isForwardRecord(const Json& record)
{
    // A missing port member is read as a null value.
    return record.is_object() && portNumberOf(record.value("local_port", Json()))
        && portNumberOf(record.value("remote_port", Json())) && record.contains("device")
        && record["device"].is_object();
}

} // namespace

Result<Json> checkForwardsImport(std::string_view text)
{
    const Error invalid{"vantrel.import", 1, kInvalidSettingsFormat, nullptr};
    if (!isValidUtf8(text)) {
        return invalid;
    }
    auto forwards = parseJson(text);
    if (!forwards || !forwards->is_object()) {
        return invalid;
    }
    for (const auto& [key, record] : forwards->items()) {
        if (!isForwardRecord(record)) {
            return invalid;
        }
    }
    return std::move(*forwards);
}

} // namespace vantrel
