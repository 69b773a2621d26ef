/*
 * Checks and converts the content of settings files. decryptSettings undoes the Base64 wrapping,
 * decrypts with the settings key, then checks for UTF-8 and, through recordDamage, for a JSON
 * object. It stops at the first step that fails and returns that step's damage text.
 * encryptSettings runs the reverse path with the same key.
 */
#include "core/store/StoredFileText.h"

#include "core/base/Crypto.h"
#include "core/base/Deployment.h"
#include "core/base/JsonValue.h"
#include "core/base/Utf8.h"

namespace vantrel {

const char* recordDamage(std::string_view jsonText)
{
    const std::optional<Json> parsed = parseJson(jsonText);
    if (!parsed) {
        return "not JSON";
    }
    return parsed->is_object() ? nullptr : "not a JSON object";
}

DecryptedSettings decryptSettings(std::string_view encoded)
{
    const auto ciphertext = crypto::base64Decode(encoded);
    if (!ciphertext) {
        return {std::nullopt, "not Base64"};
    }
    // The key is built from the same text here and in encryptSettings, so content written by one
    // decrypts with the other.
    const crypto::AesKey key(deployment::kSettingsKeyText);
    auto plaintext = crypto::aes256CbcDecrypt(*ciphertext, key);
    if (!plaintext) {
        return {std::nullopt, "does not decrypt with the settings key"};
    }
    if (!isValidUtf8(*plaintext)) {
        return {std::nullopt, "not UTF-8 text"};
    }
    if (const char* damage = recordDamage(*plaintext)) {
        return {std::nullopt, damage};
    }
    return {std::move(plaintext), nullptr};
}

std::string encryptSettings(std::string_view jsonText)
{
    const crypto::AesKey key(deployment::kSettingsKeyText);
    return crypto::base64Encode(crypto::aes256CbcEncrypt(jsonText, key));
}

} // namespace vantrel
