/*
 * Reads and writes the signed-in user's values as JSON entries of the inherited defaults store,
 * each under one SETTING_ key. Records are stored in their dictionary form and read back only when
 * the stored value is an object; an absent value is written as a null Json. Only setAuthToken
 * reaches beyond the preferences: with saveInConfig it reads the settings file through the
 * SecureStorage and sends the daemon a settings command carrying the new token.
 */
#include "core/store/ShellUserDefaults.h"

#include "core/messaging/IPCCommand.h"
#include "core/messaging/VantrelDaemonUtils.h"
#include "core/records/CRUDHelper.h"
#include "core/store/SecureStorage.h"

namespace vantrel {

ShellUserDefaults::ShellUserDefaults(platform::PreferencesStore& store, const SecureStorage& storage)
    : UserDefaults(store)
    , m_storage(storage)
{
}

ShellUserDefaults& ShellUserDefaults::sharedInstance()
{
    // The instance is built once, but setDefaultValues runs on every call.
    static ShellUserDefaults instance(platform::PreferencesStore::standard(), SecureStorage::sharedStorage());
    instance.setDefaultValues();
    return instance;
}

std::optional<std::string> ShellUserDefaults::getAuthToken() const
{
    return textOf(defaults.value(SETTING_AUTH_TOKEN));
}

void ShellUserDefaults::setAuthToken(const JsonField& token, bool saveInConfig)
{
    defaults.setValue(SETTING_AUTH_TOKEN, token);
    if (!saveInConfig) {
        return;
    }
    // The other fields come from the settings file as it reads now, so the command sends them back
    // unchanged except for the token and the announcement.
    SettingsMessage settings = m_storage.getConfig();
    settings.stnAuthToken = token;
    // The token's store announces nothing. An announcement left in the record (a sign-out told while no window
    // ran to answer it) would otherwise come back with the new token, and every copy, this one too, would follow
    // it and end the session just begun.
    settings.stnVantrelAppChanged = 0;
    VantrelDaemonUtils::sendCommandAsDaemon(false, IPCCommand::setSettings(settings));
}

std::optional<RESTShellUser> ShellUserDefaults::getRESTShellUser() const
{
    const Json stored = defaults.value(SETTING_REST_SHELL_USER);
    // Anything but an object, including the null written for an absent user, reads as no user.
    if (!stored.is_object()) {
        return std::nullopt;
    }
    return RESTShellUser::createFromDict(stored);
}

void ShellUserDefaults::setRESTShellUser(const std::optional<RESTShellUser>& user)
{
    defaults.setValue(SETTING_REST_SHELL_USER, user ? user->toDictionary() : Json());
}

std::optional<UserAccount> ShellUserDefaults::getUserAccount() const
{
    const Json stored = defaults.value(SETTING_USER_ACCOUNT);
    if (!stored.is_object()) {
        return std::nullopt;
    }
    return UserAccount::fromDictionary(stored);
}

void ShellUserDefaults::setUserAccount(std::optional<UserAccount> account)
{
    defaults.setValue(SETTING_USER_ACCOUNT, account ? account->toDictionary() : Json());
}

std::optional<std::string> ShellUserDefaults::getAPNToken() const
{
    return textOf(defaults.value(SETTING_APN_TOKEN));
}

void ShellUserDefaults::setAPNToken(const std::optional<std::string>& token)
{
    defaults.setValue(SETTING_APN_TOKEN, token ? Json(*token) : Json());
}

std::optional<std::string> ShellUserDefaults::getAPICallCacheTokenForCall(const std::string& call) const
{
    const Json map = defaults.value(SETTING_CACHE_TOKEN_MAP);
    return textOf(CRUDHelper::getValueForKey(call, map));
}

void ShellUserDefaults::setAPICallCacheToken(const std::string& token, const std::string& call)
{
    Json map = defaults.value(SETTING_CACHE_TOKEN_MAP);
    // A missing or non-object map starts empty, and an existing entry for the same call is
    // overwritten: {"a":"x"} after setting "y" for "a" becomes {"a":"y"}.
    if (!map.is_object()) {
        map = Json::object();
    }
    map[call] = token;
    defaults.setValue(SETTING_CACHE_TOKEN_MAP, std::move(map));
}

} // namespace vantrel
