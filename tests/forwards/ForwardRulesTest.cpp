// The rules of the forwards a user keeps: port texts, the editor's checks in their order, saving, keys, import,
// and how a forward's outage reads.

#include "core/forwards/ForwardEditRules.h"
#include "core/forwards/ForwardImport.h"
#include "core/forwards/ForwardKey.h"
#include "core/forwards/ForwardsChangeRules.h"
#include "core/forwards/LocalPortProbe.h"
#include "core/forwards/OutageText.h"
#include "core/forwards/PortText.h"

#include "tests/support/LoopbackClient.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <regex>

namespace vantrel {
namespace {

// Each case is traced by its quoted text. Leading zeros are accepted ("0022" and "000000000080"
// give 22 and 80). A sign, an inner space, a decimal point or trailing letters refuse the text. So
// do zero and anything above 65535, including a value too long for a 64-bit integer.
TEST(PortTextTest, OnlyAWholeNumberFrom1To65535AfterTrimmingIsAPort)
{
    struct Case {
        const char* text;
        std::optional<std::uint16_t> port;
    };
    const Case cases[] = {
        {"22", 22},         {" 8022\n", 8022},  {"\t65535 ", 65535}, {"0022", 22},      {"1", 1},
        {"abc 22", {}},     {"22abc", {}},      {"2 2", {}},         {"99999", {}},     {"65536", {}},
        {"0", {}},          {"-1", {}},         {"+22", {}},         {"", {}},          {"  ", {}},
        {"000000000080", 80}, {"184467440737095516160", {}}, {"22.0", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(portFromText(c.text), c.port);
    }
}

// Builds a forward record whose ports are text, the way the table stores them. The remote port is
// always "22" and the record carries a fixed device, so two calls differ only in local port and
// the unrestricted flag.
Json forward(const char* localPort, bool unrestricted = false)
{
    return {{"local_port", localPort}, {"remote_port", "22"}, {"is_unrestricted", unrestricted},
            {"device", {{"serial", "CRV-1"}, {"name", "Gateway"}}}};
}

// A change needs no reason only when the table is unchanged or a forward is narrowed to this
// computer. Adding, removing, widening, editing any member, or keeping a port below 1024 each
// yield the message that names the forward.
TEST(ForwardsChangeRulesTest, OnlyChangesThatAddRemoveWidenOrKeepAPrivilegedForwardNeedAnAdmin)
{
    // A is restricted and B is unrestricted. The copies below differ from this table in exactly
    // one member each, so each case isolates one kind of edit.
    const Json accepted = {{"A", forward("8022")}, {"B", forward("8080", true)}};
    Json renamedDevice = accepted;
    renamedDevice["A"]["device"]["name"] = "Other";
    Json otherRemotePort = accepted;
    otherRemotePort["A"]["remote_port"] = "80";
    struct Case {
        const char* name;
        Json from;
        Json to;
        std::optional<std::string> why;
    };
    // In "removed", A disappears but the expected reason names B's openness instead. A forward
    // that is still privileged in the result is reported ahead of the removal.
    const Case cases[] = {
        {"the same table", {{"A", forward("8022")}}, {{"A", forward("8022")}}, {}},
        {"narrowed to this computer", {{"A", forward("8022", true)}}, {{"A", forward("8022")}}, {}},
        {"narrowed, the flag missing before", {{"A", Json{{"local_port", "8022"}, {"is_unrestricted", true}}}},
         {{"A", Json{{"local_port", "8022"}, {"is_unrestricted", false}}}}, {}},
        {"added", {{"A", forward("8022")}}, {{"A", forward("8022")}, {"C", forward("8023")}},
         "it adds the forward C"},
        {"removed", accepted, {{"B", forward("8080", true)}}, "the forward B is open to other computers of the network"},
        {"removed, nothing privileged left", {{"A", forward("8022")}}, Json::object(), "it removes the forward A"},
        {"widened", {{"A", forward("8022")}}, {{"A", forward("8022", true)}},
         "the forward A is open to other computers of the network"},
        {"another local port", {{"A", forward("8022")}}, {{"A", forward("8023")}}, "it changes the forward A"},
        {"another remote port", accepted, otherRemotePort, "it changes the forward A"},
        {"another device record", {{"A", accepted["A"]}}, {{"A", renamedDevice["A"]}}, "it changes the forward A"},
        {"a privileged port kept", {{"P", forward("22")}}, {{"P", forward("22")}},
         "the forward P listens on port 22, below 1024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(whyChangeNeedsAdmin(c.from, c.to), c.why);
    }
}

// Both the table's shape and its size are checked before any rule about single forwards.
TEST(ForwardsChangeRulesTest, ATableThatIsNotAnObjectOfForwardsOrTooLargeIsRefusedWhole)
{
    Json atTheCap = Json::object();
    for (std::size_t i = 0; i < kMaxForwards; ++i) {
        atTheCap["F" + std::to_string(i)] = forward("8022");
    }
    // Holds one record more than kMaxForwards. The expected message fixes that cap at 256 and
    // counts the forwards in the text.
    Json beyondTheCap = atTheCap;
    beyondTheCap["one more"] = forward("8022");
    EXPECT_EQ(problemOfForwardsTable(atTheCap), std::nullopt);
    EXPECT_EQ(problemOfForwardsTable(Json::object()), std::nullopt);
    EXPECT_EQ(problemOfForwardsTable(beyondTheCap), "257 forwards are more than the 256 the daemon keeps");
    EXPECT_EQ(problemOfForwardsTable(Json::array()), "the forwards are not a JSON object of forward records");
    // A member that is not an object is named by its key, so the message points at the one bad
    // record.
    EXPECT_EQ(problemOfForwardsTable(Json{{"A", "text"}}), "the forward A is not a JSON object");
}

/** A probe that answers as told and remembers what it was asked. */
class FakeProbe final : public LocalPortProbe {
public:
    // Records every port it is asked about, so tests can check whether the probe ran at all. When
    // busy is set it returns an error in the "vantrel.probe" domain.
    Result<void> canListen(std::uint16_t port) const override
    {
        probed.push_back(port);
        if (busy) {
            return Error{"vantrel.probe", 98, "Address already in use", nullptr};
        }
        return {};
    }
    bool busy = false;
    // Mutable because canListen is const, yet it must record each call.
    mutable std::vector<std::uint16_t> probed;
};

RESTShellDevice gateway()
{
    return RESTShellDevice::createFromDict({{"serial", "CRV-SANDBOX-0001"}, {"name", "Gateway"}});
}

// A record as stored under its key. The id repeats the key, and there is no unrestricted flag and
// no device name.
Json storedForward(const std::string& key, const std::string& localPort)
{
    return {{"id", key}, {"local_port", localPort}, {"remote_port", "22"}, {"device", {{"serial", "CRV-1"}}}};
}

// The first case fails every rule at once and expects NoDevice, so the device is checked before
// the ports. Each later case is valid up to the rule it breaks. Every refusal before availability
// expects no probe, so the local port is probed only after all other checks have passed.
TEST(ForwardEditRulesTest, EachRuleRefusesWithItsMessageInTheEditorsOrder)
{
    // OTHER holds 9000 and MINE holds 9100. These two cases test a local port taken by another
    // forward against an edit that keeps its own port.
    const Json stored = {{"OTHER", storedForward("OTHER", "9000")}, {"MINE", storedForward("MINE", "9100")}};
    struct Case {
        const char* name;
        ForwardEdit edit;
        Json grants;
        bool busy;
        std::optional<ForwardRefusal> refusal; // nothing: accepted
        const char* message;
        bool probed;
    };
    // The edits here are restricted to this computer and target the sandbox gateway. The optional
    // key marks an edit of a stored forward rather than a new one.
    const auto edit = [](std::string remote, std::string local, std::optional<std::string> key = std::nullopt) {
        return ForwardEdit{gateway(), std::move(remote), std::move(local), false, std::move(key)};
    };
    // A grant list of -1 lets the account forward any remote port. A null grant list also allows
    // any port, while an empty list refuses every port.
    const Json any = Json::array({-1});
    const Case cases[] = {
        {"no device, empty ports", ForwardEdit{std::nullopt, "", "", false, std::nullopt}, any, false,
         ForwardRefusal::NoDevice, "Please select a device to assign.", false},
        {"remote with words", edit("abc 22", "8022"), any, false, ForwardRefusal::BadRemotePort,
         "Please provide valid remote port number.", false},
        {"remote out of range", edit("99999", "8022"), any, false, ForwardRefusal::BadRemotePort,
         "Please provide valid remote port number.", false},
        {"local out of range", edit("22", "99999"), any, false, ForwardRefusal::BadLocalPort,
         "Please provide valid local port number.", false},
        {"local with words", edit("22", "80 80"), any, false, ForwardRefusal::BadLocalPort,
         "Please provide valid local port number.", false},
        {"no port granted", edit("22", "8022"), Json::array(), false, ForwardRefusal::NoRemotePortGranted,
         "Your account may not forward any remote port.", false},
        {"port not granted", edit("443", "8022"), Json::array({22, 80}), false, ForwardRefusal::RemotePortNotGranted,
         "Your account may not forward remote port 443; it may forward 22, 80.", false},
        {"local port of another forward", edit("22", " 9000 "), any, false, ForwardRefusal::LocalPortAssigned,
         "This local port is already assigned.", false},
        {"local port busy here", edit("22", "8022"), any, true, ForwardRefusal::LocalPortUnavailable,
         "This local port is in use or restricted.", true},
        {"granted port of the list", edit("80", "8022"), Json::array({22, 80}), false, std::nullopt, "", true},
        {"granted port with leading zeros", edit("0000080", "8022"), Json::array({22, 80}), false, std::nullopt, "",
         true},
        {"no list: any port", edit("5901", "8022"), Json(), false, std::nullopt, "", true},
        {"an edit keeps its own port, which the daemon holds", edit("22", "9100", "MINE"), any, true, std::nullopt, "",
         false},
        {"an edit moves to a busy port", edit("22", "9200", "MINE"), any, true, ForwardRefusal::LocalPortUnavailable,
         "This local port is in use or restricted.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProbe probe;
        probe.busy = c.busy;
        const auto checked = checkForwardEdit(c.edit, stored, c.grants, probe);
        // Checks that the probe ran exactly when the case expects it, whether the edit was
        // accepted or refused.
        EXPECT_EQ(!probe.probed.empty(), c.probed);
        if (c.refusal) {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error().domain, kForwardRefusalDomain);
            EXPECT_EQ(checked.error().code, static_cast<std::int64_t>(*c.refusal));
            EXPECT_EQ(checked.error().description, c.message);
        } else {
            // On an unexpected refusal, the message is printed so the failing rule shows in the
            // log.
            EXPECT_TRUE(checked) << checked.error().text();
        }
    }
}

TEST(ForwardEditRulesTest, AnAcceptedForwardIsSavedInPlainDecimalWithTheStoredMembersItDoesNotSet)
{
    FakeProbe probe;
    // Both ports carry whitespace, and the remote port also has leading zeros. The edit asks for
    // the unrestricted flag.
    ForwardEdit edit{gateway(), " 0022\n", "\t8022 ", true, std::nullopt};
    const auto checked = checkForwardEdit(edit, Json::object(), Json::array({-1}), probe);
    ASSERT_TRUE(checked);
    // Only the trimmed local port is probed, once; the remote port is never probed.
    EXPECT_EQ(probe.probed, std::vector<std::uint16_t>{8022});

    Json stored = {{"KEY", storedForward("KEY", "9000")}, {"OTHER", storedForward("OTHER", "9001")}};
    // A member the editor does not know about must survive saving.
    stored["KEY"]["label"] = "kept by a newer version";
    // The saved record rewrites the ports as plain decimal text ("0022" becomes "22"). It takes
    // the device from the edit and keeps the id and any unknown member. Every other key in the
    // table is left untouched.
    const Json saved = saveForward(stored, "KEY", checked.value());
    EXPECT_EQ(saved["KEY"]["id"], "KEY");
    EXPECT_EQ(saved["KEY"]["local_port"], "8022");
    EXPECT_EQ(saved["KEY"]["remote_port"], "22");
    EXPECT_EQ(saved["KEY"]["is_unrestricted"], true);
    EXPECT_EQ(saved["KEY"]["device"]["serial"], "CRV-SANDBOX-0001");
    EXPECT_EQ(saved["KEY"]["label"], "kept by a newer version");
    EXPECT_EQ(saved["OTHER"], stored["OTHER"]);
}

// The pattern requires upper-case hex, the version digit 4 and a variant digit of 8, 9, A or B.
// The second call differing from the first only rules out a fixed or repeating key.
TEST(ForwardKeyTest, ANewKeyIsARandomUpperCaseUuid)
{
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    const std::string first = newForwardKey();
    EXPECT_TRUE(std::regex_match(first, uuid)) << first;
    EXPECT_NE(newForwardKey(), first);
}

// Accepted text replaces the whole table, so "{}" removes every forward. Records may give ports as
// numbers. Every refusal, from bad JSON to invalid UTF-8 to a settings file, has the same message.
TEST(ForwardImportTest, OnlyAnObjectOfForwardRecordsReplacesTheForwards)
{
    const std::string record = R"({"id":"A","local_port":"8022","remote_port":"22","device":{"serial":"S"}})";
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        {"forwards", R"({"A":)" + record + "}", true},
        {"no forwards: removes every forward", "{}", true},
        {"ports as numbers", R"({"A":{"local_port":8022,"remote_port":22,"device":{}}})", true},
        {"an array", "[" + record + "]", false},
        {"not JSON", "local_port=8022", false},
        {"empty file", "", false},
        {"a member that is no record", R"({"A":"text"})", false},
        {"a record without a device", R"({"A":{"local_port":"8022","remote_port":"22"}})", false},
        {"a record with a bad port", R"({"A":{"local_port":"abc","remote_port":"22","device":{}}})", false},
        {"a settings file instead", R"({"auth_token":"t","user":{"email":"e"}})", false},
        {"not UTF-8", "{\"A\":\xff}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto checked = checkForwardsImport(c.text);
        EXPECT_EQ(checked.ok(), c.accepted);
        if (!checked) {
            EXPECT_EQ(checked.error().description, "Invalid settings format.");
        }
    }
}

TEST(LocalPortProbeTest, APortHeldOnLoopbackIsRefusedAndTheProbeLeavesNothingBehind)
{
    // The port comes from the helper. Each probe below must bind it and release it again.
    const std::uint16_t port = testing::freeLoopbackPort();
    const SocketPortProbe probe;
    ASSERT_TRUE(probe.canListen(port));
    // A second success on the same port shows the first probe left nothing bound or listening
    // there.
    ASSERT_TRUE(probe.canListen(port)) << "the first probe closed its sockets";
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(fd, 1), 0);
        const auto refused = probe.canListen(port);
        EXPECT_FALSE(refused);
        ::close(fd);
    }
    // Once the listener is closed, the same port passes again, so the earlier refusal came from
    // the listener alone.
    EXPECT_TRUE(probe.canListen(port));
}

// A fixed zone makes the expected local times exact. The cases show that seconds are dropped and
// the date is not shown, so 23:30Z becomes 00:30. When both outages are present, service comes
// first, joined by "; ". A time that cannot be parsed is shown as written, and a value that is not
// text gives no outage text.
TEST(OutageTextTest, SaysSinceWhenTheServiceOrTheRelayCannotBeReachedInLocalTime)
{
    const char* zone = std::getenv("TZ");
    // The value is copied before setenv, because setenv may invalidate the pointer that getenv
    // returned.
    const std::string saved = zone ? zone : "";
    ::setenv("TZ", "CET-1", 1); // an hour ahead of UTC, all year
    ::tzset();
    struct Case {
        const char* name;
        Json status;
        std::optional<std::string> text;
    };
    const std::vector<Case> cases = {
        {"all well", {{"state", "listening"}}, std::nullopt},
        {"service", {{"service_unreachable_since", "2026-12-13T09:05:41Z"}}, "service unreachable since 10:05"},
        {"relay", {{"relay_unreachable_since", "2026-12-13T23:30:00Z"}}, "relay unreachable since 00:30"},
        {"both", {{"service_unreachable_since", "2026-12-13T09:05:00Z"}, {"relay_unreachable_since", "2026-12-13T09:06:00Z"}},
         "service unreachable since 10:05; relay unreachable since 10:06"},
        {"unreadable time", {{"service_unreachable_since", "yesterday"}}, "service unreachable since yesterday"},
        {"not text", {{"service_unreachable_since", 42}}, std::nullopt},
        {"not an object", Json::array(), std::nullopt},
    };
    // The checks are EXPECT, which never leaves the test early, so the zone is always restored
    // below.
    for (const Case& each : cases) {
        EXPECT_EQ(outageText(each.status), each.text) << each.name;
    }
    // Restores the caller's zone, or removes it if none was set. tzset is called again so later
    // tests convert with that zone.
    if (zone) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

} // namespace
} // namespace vantrel
