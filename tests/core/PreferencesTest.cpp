/*
 * Tests ShellUserDefaults, which works over a PreferencesStore JSON file and a SecureStorage, both
 * built in a fresh temporary folder for each test. The checks cover the first-launch marker and
 * clearing it, an auth token set without saving, the user profile stored as a dictionary, cache
 * tokens kept per call, and values read back by a store reopened on the same file.
 */
#include "core/store/SecureStorage.h"
#include "core/store/ShellUserDefaults.h"

#include "tests/support/FakeAuthority.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

class PreferencesTest : public ::testing::Test {
protected:
    testing::TempDirectory folder;
    // Declared after folder. Members initialise in declaration order, so the folder exists before
    // the store's file path is built from it.
    platform::PreferencesStore store{folder / "com.corvane.Test.json"};
    SecureStorage storage{folder / "Vantrel", folder / "Tessmark", std::make_unique<testing::FakeAuthority>()};
    // Declared last because it is built from store and storage, which must already be constructed.
    ShellUserDefaults preferences{store, storage};
};

TEST_F(PreferencesTest, FirstAccessMarksTheLaunchOnceAndClearingForgetsEverything)
{
    // In a fresh folder the marker reads as JSON null, not false.
    EXPECT_TRUE(store.value(SETTING_EVER_LAUNCHED).is_null());
    preferences.setDefaultValues();
    EXPECT_EQ(store.value(SETTING_EVER_LAUNCHED), true);

    preferences.setDebugMode(true);
    UserDefaults base(store);
    EXPECT_TRUE(base.getDebugMode()); // both instances work on the same store

    preferences.setAuthToken("t", false);
    // Clearing also removes the launch marker, debug mode and the token, so the setDefaultValues
    // that follows marks the launch again.
    preferences.clearUserData();
    EXPECT_FALSE(preferences.getDebugMode());
    EXPECT_FALSE(preferences.getAuthToken());
    EXPECT_TRUE(store.value(SETTING_EVER_LAUNCHED).is_null());
    preferences.setDefaultValues();
    EXPECT_EQ(store.value(SETTING_EVER_LAUNCHED), true);
}

TEST_F(PreferencesTest, TokenWithoutSavingChangesOnlyThePreference)
{
    preferences.setAuthToken("token-2", false);
    EXPECT_EQ(preferences.getAuthToken(), "token-2");
    // With false, only the preference holds the token: the secure settings file keeps its token
    // absent.
    EXPECT_FALSE(isPresent(storage.getConfig().stnAuthToken));
    // Setting a null Json clears the token.
    preferences.setAuthToken(Json(), false);
    EXPECT_FALSE(preferences.getAuthToken());
}

TEST_F(PreferencesTest, ProfileIsStoredAsItsDictionaryAndAbsentRemovesIt)
{
    RESTShellUser user = RESTShellUser::createFromDict({{"email", "a@b.c"}, {"port_forwarding_ports", {22}}});
    preferences.setRESTShellUser(user);
    EXPECT_EQ(preferences.getRESTShellUser(), user);
    // Setting no profile deletes the key from the store rather than writing null under it.
    preferences.setRESTShellUser(std::nullopt);
    EXPECT_FALSE(preferences.getRESTShellUser());
    EXPECT_TRUE(store.value(SETTING_REST_SHELL_USER).is_null());

    // A value of the wrong type under the profile key reads as no profile instead of failing.
    store.setValue(SETTING_REST_SHELL_USER, "not a dictionary");
    EXPECT_FALSE(preferences.getRESTShellUser());
}

TEST_F(PreferencesTest, CacheTokensAreKeptPerCall)
{
    EXPECT_FALSE(preferences.getAPICallCacheTokenForCall("devices.list"));
    // Each call name keys its own token, so setting profile.get leaves the devices.list token as
    // it was.
    preferences.setAPICallCacheToken("c1", "devices.list");
    preferences.setAPICallCacheToken("c2", "profile.get");
    EXPECT_EQ(preferences.getAPICallCacheTokenForCall("devices.list"), "c1");
    EXPECT_EQ(preferences.getAPICallCacheTokenForCall("profile.get"), "c2");
}

TEST_F(PreferencesTest, PreferencesSurviveARestartOfTheProgram)
{
    preferences.setAuthToken("kept", false);
    preferences.setUserAccount(UserAccount::fromDictionary({{"user_id", 4}}));
    // A second store opened on the same file stands in for a restarted program. It must read the
    // token and account the first one wrote.
    platform::PreferencesStore reopened(store.file());
    ShellUserDefaults restarted(reopened, storage);
    EXPECT_EQ(restarted.getAuthToken(), "kept");
    ASSERT_TRUE(restarted.getUserAccount());
    EXPECT_EQ(restarted.getUserAccount()->userId, 4);
}

} // namespace
} // namespace vantrel
