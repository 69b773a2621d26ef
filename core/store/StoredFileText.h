#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

/** Why a JSON text cannot be a stored record (which is a JSON object), or nullptr when it can. */
const char* recordDamage(std::string_view jsonText);

/** The settings text a settings file's content holds, or why it holds none. */
struct DecryptedSettings {
    std::optional<std::string> text;
    const char* damage = nullptr; ///< set exactly when text is absent
};

/**
 * Reads a settings file's content: one line of Base64 of the AES-256-CBC encryption, under the settings key, of
 * the UTF-8 JSON text of a record. Never throws; whatever a damaged file holds comes back as a damage text.
 */
DecryptedSettings decryptSettings(std::string_view encoded);

/** The content of a settings file that holds jsonText. */
std::string encryptSettings(std::string_view jsonText);

} // namespace vantrel
