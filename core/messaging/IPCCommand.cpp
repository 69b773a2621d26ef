/*
 * Converts commands between the record and their JSON text. toDictionary writes the present fields
 * under fixed keys, serialize pretty-prints that dictionary, and fromString, createFromDict and
 * inflateFromDictionary read it back. setSettings and refusal build ready-made commands whose data
 * is compact JSON text rather than a nested object, so a receiver parses data a second time.
 * refusalReasonFor is the reading side of refusal.
 */
#include "core/messaging/IPCCommand.h"

#include "core/records/CRUDHelper.h"
#include "core/records/SettingsMessage.h"

#include "platform/Log.h"

namespace vantrel {
namespace {

constexpr const char* kCodeKey = "code";
constexpr const char* kDataTypeKey = "data_type";
constexpr const char* kDataKey = "data";
constexpr const char* kRefusedCommandKey = "command";
constexpr const char* kReasonKey = "reason";

} // namespace

Json IPCCommand::toDictionary() const
{
    Json dictionary = Json::object();
    CRUDHelper::putValue(code, kCodeKey, dictionary);
    CRUDHelper::putValue(dataType, kDataTypeKey, dictionary);
    CRUDHelper::putValue(data, kDataKey, dictionary);
    return dictionary;
}

std::optional<std::string> IPCCommand::serialize() const
{
    // Any Json::exception raised while converting or printing is logged and turned into nothing;
    // VantrelDaemonUtils then sends the signal with no text at all.
    try {
        return toPrettyJson(toDictionary());
    } catch (const Json::exception& error) {
        logFormat("Got an error: {}", error.what());
        return std::nullopt;
    }
}

IPCCommand IPCCommand::createFromDict(const Json& dictionary)
{
    IPCCommand command;
    command.inflateFromDictionary(dictionary);
    return command;
}

void IPCCommand::inflateFromDictionary(const Json& dictionary)
{
    code = CRUDHelper::getValueForKey(kCodeKey, dictionary);
    dataType = CRUDHelper::getValueForKey(kDataTypeKey, dictionary);
    data = CRUDHelper::getValueForKey(kDataKey, dictionary);
}

IPCCommand IPCCommand::fromString(std::string_view text)
{
    const std::optional<Json> parsed = parseJson(text);
    // Unparsable text becomes a default Json, which getValueForKey treats as not an object, so
    // every field comes out absent.
    return createFromDict(parsed.value_or(Json()));
}

IPCCommand IPCCommand::setSettings(const SettingsMessage& settings)
{
    IPCCommand command;
    command.code = kSetSettings;
    // Only code and data are set; dataType stays absent and is left out of the written text.
    command.data = toCompactJson(settings.toDictionary());
    return command;
}

IPCCommand IPCCommand::refusal(std::int64_t refusedCode, const std::string& reason)
{
    IPCCommand command;
    command.code = kRefused;
    // For example, refusal(199, "busy") gives data holding {"command":199,"reason":"busy"} as
    // text.
    command.data = toCompactJson(Json{{kRefusedCommandKey, refusedCode}, {kReasonKey, reason}});
    return command;
}

std::optional<std::string> IPCCommand::refusalReasonFor(std::int64_t refusedCode) const
{
    const auto text = textOf(data);
    // Any command that is not a refusal, or whose data is not text, gives nothing before any
    // parsing is tried.
    if (!isPresent(code) || integerValueOf(code) != kRefused || !text) {
        return std::nullopt;
    }
    const std::optional<Json> refusal = parseJson(*text);
    // The refused code must match exactly: a refusal of 101 gives nothing when asked about 199.
    if (!refusal || !refusal->is_object() || refusal->value(kRefusedCommandKey, Json()) != refusedCode) {
        return std::nullopt;
    }
    return textOf(refusal->value(kReasonKey, Json()));
}

} // namespace vantrel
