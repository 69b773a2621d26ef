/*
 * Tests the JSON record helpers and the records built on them. CRUDHelper reads null, missing and
 * non-object input as absent, and writes an absent value as a removal. The records depend on this
 * so that reading a dictionary and writing it back returns the stored JSON, fills defaults for
 * missing keys, and drops nulls and unknown members. Other tests cover association equality,
 * session start conversion, clearing a user before sending, the email hash, and where a user id is
 * taken from.
 */
#include "core/records/CRUDHelper.h"
#include "core/records/DevicePortAssociation.h"
#include "core/records/RESTShellUser.h"
#include "core/records/SettingsMessage.h"
#include "core/records/UserAccount.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(CRUDHelper, NullMissingAndNonObjectDictionariesReadAsAbsent)
{
    // The empty string and zero are present values. Only null or a missing key count as absent.
    const Json dictionary = {{"null", nullptr}, {"empty", ""}, {"zero", 0}};
    EXPECT_FALSE(isPresent(CRUDHelper::getValueForKey("null", dictionary)));
    EXPECT_FALSE(isPresent(CRUDHelper::getValueForKey("missing", dictionary)));
    EXPECT_FALSE(isPresent(CRUDHelper::getValueForKey("empty", Json())));
    // An array is not a dictionary, even for a key that looks like an index, so the lookup gives
    // absent.
    EXPECT_FALSE(isPresent(CRUDHelper::getValueForKey("0", Json::array({1}))));
    EXPECT_EQ(CRUDHelper::getValueForKey("empty", dictionary), "");
    EXPECT_EQ(CRUDHelper::getValueForKey("zero", dictionary), 0);
}

TEST(CRUDHelper, PutValueRemovesForAbsentAndPutObjectLeavesUnchanged)
{
    Json dictionary = {{"a", 1}, {"b", 2}};
    // putValue with null removes a. putObject with null leaves b at 2. putObject with a value adds
    // c. That leaves exactly b and c.
    CRUDHelper::putValue(Json(), "a", dictionary);
    CRUDHelper::putObject(Json(), "b", dictionary);
    CRUDHelper::putObject("x", "c", dictionary);
    EXPECT_EQ(dictionary, (Json{{"b", 2}, {"c", "x"}}));
}

TEST(CRUDHelper, SortArrayIsStableAndLeavesItsInputAlone)
{
    // a and c share n = 2, so the order between them shows stability. Ascending must give b, a, c.
    const Json input = Json::parse(R"([{"n": 2, "id": "a"}, {"n": 1, "id": "b"}, {"n": 2, "id": "c"}])");
    const Json ascending = CRUDHelper::sortArray(input, "n", true);
    const Json descending = CRUDHelper::sortArray(input, "n", false);
    EXPECT_EQ(ascending[0]["id"], "b");
    EXPECT_EQ(ascending[1]["id"], "a");
    EXPECT_EQ(ascending[2]["id"], "c");
    // Descending still keeps a before c, so ties are not reversed. b, with n = 1, comes last.
    EXPECT_EQ(descending[0]["id"], "a");
    EXPECT_EQ(descending[2]["id"], "b");
    // The input is const and still starts with a, so sortArray returns a new array.
    EXPECT_EQ(input[0]["id"], "a");
}

TEST(DevicePortAssociation, MissingDeviceAndFlagReadAsEmptyDeviceAndFalse)
{
    // local_port is given as a string and must be written back as a string.
    const auto association = DevicePortAssociation::fromDict({{"id", "A"}, {"local_port", "8022"}});
    EXPECT_FALSE(association.isUnrestricted);
    EXPECT_EQ(association.device, RESTShellDevice());
    const Json written = association.toDictionary();
    // is_unrestricted and device are written even when the input lacked them: false and an empty
    // object.
    EXPECT_EQ(written, (Json{{"id", "A"}, {"local_port", "8022"}, {"is_unrestricted", false}, {"device", Json::object()}}));
}

TEST(DevicePortAssociation, RoundTripKeepsValuesOfUnexpectedTypesUnchanged)
{
    // local_port is a number here and remote_port a string. Each must come back with the type it
    // was stored with.
    const Json stored = Json::parse(R"({"id": "0F8E", "local_port": 8022, "remote_port": "22",
        "local_address": "", "is_unrestricted": true,
        "device": {"serial": "S-1", "online": true, "disk_used": 1.5, "port_forwarding_ports": [22, 80],
                   "name": null, "unknown_member": 1}})");
    Json expected = stored;
    // The null member and the unknown member are the only things lost on the way through.
    expected["device"].erase("name");
    expected["device"].erase("unknown_member");
    EXPECT_EQ(DevicePortAssociation::fromDict(stored).toDictionary(), expected);
}

TEST(DevicePortAssociation, EqualityIsByPresentIdentifiersOnly)
{
    auto first = DevicePortAssociation::fromDict({{"id", "X"}, {"remote_port", "22"}});
    auto second = DevicePortAssociation::fromDict({{"id", "X"}, {"remote_port", "80"}});
    auto anonymous = DevicePortAssociation::fromDict(Json::object());
    EXPECT_TRUE(first.isEqual(second));
    // An association with no id equals nothing, not even itself. Two associations with the same id
    // are equal whatever their ports.
    EXPECT_FALSE(anonymous.isEqual(anonymous));
    EXPECT_FALSE(first.isEqual(anonymous));
}

TEST(SettingsMessage, DefaultsFromAnEmptyOrAbsentDictionary)
{
    // An empty object, null and an array all give the same defaults, because each reads every key
    // as absent.
    for (const Json& dictionary : {Json::object(), Json(), Json::array()}) {
        const SettingsMessage settings = SettingsMessage::createFromDict(dictionary);
        EXPECT_FALSE(isPresent(settings.stnAuthToken));
        EXPECT_TRUE(settings.stnAssociations.empty());
        EXPECT_FALSE(settings.stnUser);
        EXPECT_EQ(settings.stnForwardsCreated, 0);
        // The counters and the association list are always written. An absent token and an absent
        // user write no key.
        EXPECT_EQ(settings.toDictionary(), (Json{{"associations", Json::array()}, {"forwards_created", 0},
                                                 {"forwards_removed", 0}, {"forwards_changed", 0}}));
    }
}

TEST(SettingsMessage, SessionStartReadsWholeSecondsAndWritesSecondsWithFraction)
{
    // The .75 of a second is dropped when read, yet the value is written back as a floating
    // number, 1700000000.0.
    auto settings = SettingsMessage::createFromDict({{"session_started", 1700000000.75}});
    const Json written = settings.toDictionary();
    ASSERT_TRUE(written["session_started"].is_number_float());
    EXPECT_DOUBLE_EQ(written["session_started"].get<double>(), 1700000000.0);

    // 1500 ms written back as 1.5 shows that writing keeps fractions of a second.
    settings.stnSessionStarted = std::chrono::system_clock::time_point(std::chrono::milliseconds(1500));
    EXPECT_DOUBLE_EQ(settings.toDictionary()["session_started"].get<double>(), 1.5);
}

TEST(SettingsMessage, FullRecordRoundTripsAndNullsWriteNoKey)
{
    const Json stored = Json::parse(R"({"auth_token": "tok", "user": {"email": "a@b.c", "port_forwarding_ports": [-1]},
        "associations": [{"id": "1", "is_unrestricted": false, "device": {}}],
        "forwards_created": 3, "forwards_removed": 1, "forwards_changed": 2,
        "installation_to_track": "SER", "vantrel_app_login_status_changed": 1, "version_to_upgrade": "1.7"})");
    // Equality with the input shows that each key is read and written back under the same name,
    // with the same type.
    EXPECT_EQ(SettingsMessage::createFromDict(stored).toDictionary(), stored);

    // Explicit nulls read as absent, so writing gives no key for them rather than null.
    const auto withNulls = SettingsMessage::createFromDict({{"auth_token", nullptr}, {"user", nullptr}});
    const Json written = withNulls.toDictionary();
    EXPECT_FALSE(written.contains("auth_token"));
    EXPECT_FALSE(written.contains("user"));
}

TEST(RESTShellUser, ClearForSendingKeepsOnlyTheName)
{
    auto user = RESTShellUser::createFromDict({{"email", "a@b.c"}, {"name", "Ann"}, {"device_limit", 2}});
    // Only the name survives. email and device_limit are cleared before sending.
    user.clearForSending();
    EXPECT_EQ(user.toDictionary(), (Json{{"name", "Ann"}}));
}

TEST(RESTShellUser, GravatarHashTrimsAndLowercasesAndIsUppercaseHex)
{
    // Empty input gives no hash at all.
    EXPECT_EQ(RESTShellUser::MD5String(""), std::nullopt);
    EXPECT_EQ(RESTShellUser::MD5String("abc"), "900150983CD24FB0D6963F7D28E17F72");
    // Surrounding spaces and tabs are trimmed and letters lowercased before hashing, so both calls
    // hash the same text.
    EXPECT_EQ(RESTShellUser::computeGravatarHash(" \tMyEmailAddress@Example.COM \t"),
              RESTShellUser::MD5String("myemailaddress@example.com"));
    // Lowercasing also covers non-ASCII letters: Å becomes å before hashing.
    EXPECT_EQ(RESTShellUser::computeGravatarHash("ÅSA@Example.com"), RESTShellUser::MD5String("åsa@example.com"));
}

TEST(UserAccount, UserIdFromProfileWinsOverTopLevel)
{
    // A user_id inside profile wins. The top-level one is used only when profile lacks it, which
    // the third case shows even though profile is present.
    EXPECT_EQ(UserAccount::fromDictionary({{"profile", {{"user_id", 7}}}, {"user_id", 9}}).userId, 7);
    EXPECT_EQ(UserAccount::fromDictionary({{"user_id", 9}}).userId, 9);
    EXPECT_EQ(UserAccount::fromDictionary({{"profile", {{"other", 1}}}, {"user_id", 9}}).userId, 9);
}

TEST(UserAccount, ToDictionaryAlwaysWritesIsDeveloper)
{
    auto account = UserAccount::fromDictionary({{"company_name", "Acme"}});
    // is_developer is written as 0 when the input lacks it. The missing fields other than that
    // write no key.
    EXPECT_EQ(account.toDictionary(), (Json{{"is_developer", 0}, {"company_name", "Acme"}}));
    EXPECT_EQ(account.isDeveloper, 0);
}

} // namespace
} // namespace vantrel
