#pragma once

#include "core/base/JsonValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

struct SettingsMessage;

/**
 * A command between the programs: a code and, as its argument, a whole file's contents as text. It travels as
 * pretty-printed JSON with the members "code", "data_type" and "data", absent fields left out.
 */
struct IPCCommand {
    static constexpr std::int64_t kProvideSettings = 99;
    static constexpr std::int64_t kProvideData = 100;
    static constexpr std::int64_t kSetData = 101;
    /** Asks the daemon for the live state of its forwards; it answers with the same code (README, "Live status"). */
    static constexpr std::int64_t kProvideStatus = 102;
    static constexpr std::int64_t kSetSettings = 199;
    /**
     * The daemon's answer to a change it refused, sent to the sender alone; data is {"command": the refused code,
     * "reason": why}, a text to show the user.
     */
    static constexpr std::int64_t kRefused = 103;

    JsonField code;     ///< what the command asks for (an integer number)
    JsonField dataType; ///< reserved: no sender sets it, no receiver reads it
    JsonField data;     ///< the argument text

    /** The present fields under their JSON keys. */
    Json toDictionary() const;
    /** The text form; nothing when it cannot be written (after a log line). */
    std::optional<std::string> serialize() const;

    static IPCCommand createFromDict(const Json& dictionary);
    void inflateFromDictionary(const Json& dictionary);
    /** Reads the text form; text that is not a JSON object gives a command with every field absent. */
    static IPCCommand fromString(std::string_view text);

    /** Hands the daemon settings to store as they stand: code 199 with the record's compact JSON. */
    static IPCCommand setSettings(const SettingsMessage& settings);
    /** The answer to a refused command: code 103 with the refused code and the reason. */
    static IPCCommand refusal(std::int64_t refusedCode, const std::string& reason);
    /** For a refusal of refusedCode: its reason; nothing for any other command. */
    std::optional<std::string> refusalReasonFor(std::int64_t refusedCode) const;
};

} // namespace vantrel
