/*
 * Wraps a preferences store with typed getters and setters for three keys. coreInstance builds one
 * over the standard store on first use and re-applies the first-launch marker on every call.
 * clearUserData empties the store but carries the analytics choice across.
 */
#include "core/store/UserDefaults.h"

#include "core/base/JsonValue.h"

namespace vantrel {

UserDefaults::UserDefaults(platform::PreferencesStore& store)
    : defaults(store)
{
}

UserDefaults& UserDefaults::coreInstance()
{
    static UserDefaults instance(platform::PreferencesStore::standard());
    instance.setDefaultValues();
    return instance;
}

void UserDefaults::setDefaultValues()
{
    // The marker is written only while it reads as 0, so calls after the first leave the store
    // unchanged.
    if (integerValueOf(defaults.value(SETTING_EVER_LAUNCHED)) == 0) {
        defaults.setValue(SETTING_EVER_LAUNCHED, true);
    }
}

void UserDefaults::setDebugMode(bool enabled)
{
    defaults.setValue(SETTING_DEBUG_DEV_MODE, enabled);
}

bool UserDefaults::getDebugMode() const
{
    return boolValueOf(defaults.value(SETTING_DEBUG_DEV_MODE));
}

void UserDefaults::setAnalyticsDisabled(bool disabled)
{
    defaults.setValue(SETTING_ANALYTICS_DISABLED, disabled);
}

bool UserDefaults::getAnalyticsDisabled() const
{
    return boolValueOf(defaults.value(SETTING_ANALYTICS_DISABLED));
}

void UserDefaults::clearUserData()
{
    // Read before removeAll, because afterwards the key is gone and the user's choice would be
    // lost.
    const bool analyticsDisabled = getAnalyticsDisabled();
    defaults.removeAll();
    if (analyticsDisabled) {
        setAnalyticsDisabled(true);
    }
}

} // namespace vantrel
