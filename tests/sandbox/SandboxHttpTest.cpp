/*
 * Exercises the sandbox server's HTTPS endpoints through HttpsClient: certificate names, sign-in
 * and second factor, profiles and devices, registration, release and web files, analytics,
 * JSON-RPC, injected faults and the control endpoint. Each test uses the SandboxTest fixture's
 * running sandbox, its fixed accounts and tokens, and the helpers client, service, targetOf and
 * tokenHeader to build clients, targets and headers. Several tests also read back what the sandbox
 * recorded, such as requests and analytics batches. Others change its state through
 * setForwardingPorts, addFault or the control URL before checking the answers.
 */
#include "tests/sandbox/SandboxTestFixture.h"

#include <chrono>

namespace vantrel::sandbox::testing {
namespace {

using boost::beast::http::verb;

TEST_F(SandboxTest, CertificateIsTrustedForTheLoopbackNamesOnly)
{
    const struct {
        const char* serverName;
        bool trusted;
    } cases[] = {{"127.0.0.1", true}, {"localhost", true}, {"::1", true}, {"apps.corvane.com", false}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.serverName);
        // connect returns an error code that is false on success, so !connect() is true exactly
        // when the handshake under that server name succeeded.
        EXPECT_EQ(!client(test.serverName)->connect(), test.trusted);
    }
}

TEST_F(SandboxTest, SignInAnswersWhatTheSignInScreensExpect)
{
    // A successful sign-in answers two members, token and "2fa". Among the failures, only a known
    // e-mail without a password answers one member, and for two-member failures the
    // non_field_errors text is checked.
    const struct {
        const char* name;
        Json body;
        int status;
        std::size_t members; ///< members of the answer body
        Json twoFactor; ///< expected "2fa" of a successful answer
    } cases[] = {
        {"right password", {{"email", kDemoEmail}, {"password", kDemoPassword}}, 200, 2, false},
        {"e-mail with blanks and capitals",
         {{"email", "  Demo@Corvane.TEST "}, {"password", kDemoPassword}},
         200,
         2,
         false},
        {"second-factor account", {{"email", kTwoFactorEmail}, {"password", "twofactor-password"}}, 200, 2, true},
        {"known e-mail, no password", {{"email", kDemoEmail}}, 400, 1, Json()},
        {"unknown e-mail, no password", {{"email", "nobody@corvane.test"}}, 400, 2, Json()},
        {"wrong password", {{"email", kDemoEmail}, {"password", "nope"}}, 400, 2, Json()},
        {"unknown e-mail with password", {{"email", "nobody@corvane.test"}, {"password", "x"}}, 400, 2, Json()},
    };
    auto http = client();
    // All cases share one client, and so one kept-alive connection.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Every answer, success or failure, must be a JSON object with the JSON content type.
        const Answer answer = http->post(service("auth/"), test.body);
        ASSERT_EQ(answer.status, test.status) << answer.body;
        EXPECT_EQ(answer.header("content-type"), "application/json");
        const Json json = answer.json();
        ASSERT_TRUE(json.is_object());
        EXPECT_EQ(json.size(), test.members) << answer.body;
        if (test.status == 200) {
            EXPECT_EQ(json["2fa"], test.twoFactor);
            EXPECT_TRUE(json["token"].is_string());
        } else if (test.members == 2) {
            EXPECT_EQ(json["non_field_errors"], Json::array({"Invalid email or password"}));
        }
    }
    // Signing in the demo account yields the fixed kDemoToken, not a fresh token.
    EXPECT_EQ(http->post(service("auth/"), {{"email", kDemoEmail}, {"password", kDemoPassword}}).json()["token"],
              kDemoToken);
}

TEST_F(SandboxTest, SecondFactorTradesThePreAuthenticationTokenForTheAccountToken)
{
    auto http = client();
    const Json signIn =
        http->post(service("auth/"), {{"email", kTwoFactorEmail}, {"password", "twofactor-password"}}).json();
    const std::string preToken = signIn["token"].get<std::string>();
    // The pre-authentication token from the first step is not yet an account token, so the profile
    // refuses it with 401.
    EXPECT_EQ(http->get(service("profile/"), tokenHeader(preToken)).status, 401);

    const Answer wrong = http->post(service("verify-2fa-token/"), {{"email", kTwoFactorEmail}, {"token", "000000"}},
                                    tokenHeader(preToken));
    // A wrong code answers 400 with the error listed under "2fa".
    EXPECT_EQ(wrong.status, 400);
    EXPECT_EQ(wrong.json(), (Json {{"2fa", {"Invalid code"}}}));

    const Answer right = http->post(service("verify-2fa-token/"), {{"email", kTwoFactorEmail}, {"token", "246810"}},
                                    tokenHeader(preToken));
    ASSERT_EQ(right.status, 200);
    const std::string token = right.json()["token"].get<std::string>();
    // Verification with the right code answers a different token, and that token opens the
    // account's profile.
    EXPECT_NE(token, preToken);
    EXPECT_EQ(http->get(service("profile/"), tokenHeader(token)).json()["email"], kTwoFactorEmail);
}

TEST_F(SandboxTest, ProfileFollowsTheTokenAndThePortGrants)
{
    auto http = client();
    const Json profile = http->get(service("profile/"), tokenHeader(kDemoToken)).json();
    for (const char* member : {"email", "email_verified", "has_usable_password", "install_command", "install_token",
                               "name", "device_limit", "port_forwarding_ports"}) {
        EXPECT_TRUE(profile.contains(member)) << member;
    }
    EXPECT_EQ(profile["device_limit"], 2);
    EXPECT_EQ(profile["port_forwarding_ports"], Json::array({-1}));
    EXPECT_EQ(http->get(service("profile/"), tokenHeader(kRestrictedToken)).json()["port_forwarding_ports"],
              Json::array({22}));

    // Setting the grant to null removes port_forwarding_ports from the profile altogether. For an
    // unknown account, setForwardingPorts reports failure.
    ASSERT_TRUE(sandbox().setForwardingPorts(kDemoEmail, Json()));
    EXPECT_FALSE(http->get(service("profile/"), tokenHeader(kDemoToken)).json().contains("port_forwarding_ports"));
    EXPECT_FALSE(sandbox().setForwardingPorts("nobody@corvane.test", Json::array()));

    // send passes the raw string body as it is, where post would serialize a Json value.
    const Answer renamed = http->send(verb::put, service("profile/"), R"({"name":"Renamed"})", tokenHeader(kDemoToken));
    EXPECT_EQ(renamed.status, 200);
    EXPECT_EQ(renamed.json()["name"], "Renamed");

    // DELETE on auth/ signs out, so the same token is then refused with 401 and the "Invalid
    // token." detail.
    EXPECT_EQ(http->send(verb::delete_, service("auth/"), {}, tokenHeader(kDemoToken)).status, 200);
    const Answer signedOut = http->get(service("profile/"), tokenHeader(kDemoToken));
    EXPECT_EQ(signedOut.status, 401);
    EXPECT_EQ(signedOut.json(), (Json {{"detail", "Invalid token."}}));
    // Signing in again makes the token valid again.
    http->post(service("auth/"), {{"email", kDemoEmail}, {"password", kDemoPassword}});
    EXPECT_EQ(http->get(service("profile/"), tokenHeader(kDemoToken)).status, 200);
}

TEST_F(SandboxTest, EveryAuthenticatedPathRefusesAnUnknownToken)
{
    const struct {
        verb method;
        std::string path;
    } cases[] = {{verb::get, "profile/"},
                 {verb::put, "profile/"},
                 {verb::get, "devices/"},
                 {verb::delete_, "auth/"},
                 {verb::post, std::string("devices/") + kGateway + "/ports/"}};
    auto http = client();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path);
        // Every case sends the same "{}" body whatever the method, so only the unknown token
        // decides the answer.
        const Answer answer = http->send(test.method, service(test.path), "{}", tokenHeader("no-such-token"));
        EXPECT_EQ(answer.status, 401);
        EXPECT_EQ(answer.json(), (Json {{"detail", "Invalid token."}}));
    }
    // A request with no token header at all is refused as well.
    EXPECT_EQ(http->get(service("profile/")).status, 401);
}

TEST_F(SandboxTest, DevicesCarryEveryRecordMemberAndPortsUrlsBackToTheSandbox)
{
    auto http = client();
    const Json devices = http->get(service("devices/"), tokenHeader(kDemoToken)).json();
    ASSERT_TRUE(devices.is_array());
    // The demo account sees three devices, while the restricted account sees two.
    ASSERT_EQ(devices.size(), 3U);
    for (const Json& device : devices) {
        SCOPED_TRACE(device.value("serial", "?"));
        for (const char* member : {"agent_version",
                                   "description",
                                   "created_time",
                                   "machine_type",
                                   "machine_type_display",
                                   "machine_type_short_display",
                                   "name",
                                   "online",
                                   "operating_system",
                                   "ports_url",
                                   "reboot_url",
                                   "uname",
                                   "url",
                                   "serial",
                                   "wormhole_slug",
                                   "diagnostics_permitted",
                                   "tools_permitted",
                                   "wormhole_enabled",
                                   "port_forwarding_ports",
                                   "upgrade"}) {
            EXPECT_TRUE(device.contains(member)) << member;
        }
        // targets must be absent. ports_url is built from the sandbox's service URL and the device
        // serial.
        EXPECT_FALSE(device.contains("targets"));
        EXPECT_EQ(device["ports_url"],
                  sandbox().serviceUrl() + "devices/" + device["serial"].get<std::string>() + "/ports/");
    }
    EXPECT_EQ(devices[0]["port_forwarding_ports"], Json::array({22, 80}));
    EXPECT_EQ(http->get(service("devices/"), tokenHeader(kRestrictedToken)).json().size(), 2U);
}

TEST_F(SandboxTest, AnAdvertisedPortIsNamedInEveryAddressGivenOutButTheControlOne)
{
    SandboxOptions options;
    options.advertisedPort = 1;
    start(options);
    // The control URL keeps the sandbox's own port, while every other address given out names the
    // advertised port 1. The test therefore connects to its own port.
    const unsigned short own = UrlParts::of(sandbox().controlUrl()).port;
    ASSERT_NE(own, 1);
    for (const auto& [name, value] : sandbox().environment()) {
        SCOPED_TRACE(name);
        // The CA file entry is a path, not a URL, so it has no port to check.
        if (name == "VANTREL_CA_FILE") {
            continue;
        }
        EXPECT_EQ(UrlParts::of(value).port, name == "VANTREL_SANDBOX_CONTROL_URL" ? own : 1);
    }
    // Requests reach the real port, yet the device's ports_url still names the advertised port.
    HttpsClient http(sandbox().caFile(), own);
    const Json devices = http.get(service("devices/"), tokenHeader(kDemoToken)).json();
    ASSERT_TRUE(devices.is_array());
    ASSERT_FALSE(devices.empty());
    EXPECT_EQ(UrlParts::of(devices[0]["ports_url"].get<std::string>()).port, 1);
}

TEST_F(SandboxTest, OneConnectionCarriesEveryRequestAndLargeBodies)
{
    auto http = client();
    // The e-mail holds 3 * 1024 * 1024 = 3145728 letters plus the JSON around it. That body is
    // refused with 400, yet the same connection keeps serving the requests after it.
    const std::string large = R"({"email":")" + std::string(3 * 1024 * 1024, 'a') + R"("})";
    const Answer refused = http->send(verb::post, service("auth/"), large);
    EXPECT_EQ(refused.status, 400);
    // A token-authenticated request still succeeds on the connection that just carried the refused
    // large body.
    EXPECT_EQ(http->get(service("devices/"), tokenHeader(kDemoToken)).status, 200);
    const Answer version =
        http->get(targetOf(sandbox().releaseUrl()) + "quillmont/corvane-vantrel-releases-deb/master/latest.txt");
    EXPECT_EQ(version.status, 200);
    EXPECT_EQ(version.body, "1.7");
    // Three requests with connections() still at 1 show that keep-alive held, even across the
    // refusal.
    EXPECT_EQ(http->connections(), 1);

    const auto requests = sandbox().requests();
    ASSERT_GE(requests.size(), 3U);
    // requests() keeps arrival order; the second entry is the devices request, whose header must
    // read "Token " followed by the token.
    EXPECT_EQ(requests[1].headers.at("authorization"), std::string("Token ") + kDemoToken);
}

TEST_F(SandboxTest, RegisterGivesAWorkingTokenAndResetPasswordAnswersDetail)
{
    auto http = client();
    const Answer registered = http->post(service("register/"), {{"email", "new@corvane.test"}});
    ASSERT_EQ(registered.status, 201);
    const std::string token = registered.json()["token"].get<std::string>();
    EXPECT_EQ(http->get(service("profile/"), tokenHeader(token)).json()["email"], "new@corvane.test");
    // Registering the same e-mail a second time is refused with 400.
    EXPECT_EQ(http->post(service("register/"), {{"email", "new@corvane.test"}}).status, 400);

    const Answer reset = http->post(service("reset-password/"), {{"email", kDemoEmail}});
    EXPECT_EQ(reset.status, 200);
    EXPECT_TRUE(reset.json()["detail"].is_string());
    // A reset request with no e-mail is refused with 400.
    EXPECT_EQ(http->post(service("reset-password/"), Json::object()).status, 400);
}

TEST_F(SandboxTest, WebHostAndReleaseSitePublishTheFixtureRelease)
{
    auto http = client();
    const Answer versions = http->get(targetOf(sandbox().webUrl()) + "static/files/app_versions.json");
    EXPECT_EQ(versions.json()["ios"]["Vantrel"], (Json {{"version", "1.7"}, {"build", "170"}}));

    const std::string releases = targetOf(sandbox().releaseUrl()) + "quillmont/corvane-vantrel-releases-deb/";
    const Answer page = http->get(releases + "releases/tag/1.7");
    EXPECT_EQ(page.status, 200);
    // The tag page must link to the package by a path relative to itself.
    EXPECT_NE(page.body.find("href=\"../download/1.7/vantrel_1.7_amd64.deb\""), std::string::npos) << page.body;
    const Answer package = http->get(releases + "releases/download/1.7/vantrel_1.7_amd64.deb");
    EXPECT_EQ(package.status, 200);
    EXPECT_EQ(package.body.size(), 65536U);
    // A version other than the fixture release is missing on both the download and the tag path.
    EXPECT_EQ(http->get(releases + "releases/download/0.1/vantrel_0.1_amd64.deb").status, 404);
    EXPECT_EQ(http->get(releases + "releases/tag/0.1").status, 404);
    EXPECT_EQ(http->get(targetOf(sandbox().releaseUrl()) + "quillmont/corvane-vantrel-releases-osx/master/latest.txt")
                  .status,
              404) << "another system's channel";
}

TEST_F(SandboxTest, AnalyticsCollectorAcknowledgesAndKeepsEveryBatch)
{
    auto http = client();
    const std::string events = targetOf(sandbox().analyticsUrl());
    // Two event kinds, with two clickstream events and one installation event. The answer mirrors
    // this shape with one success entry per event.
    const Json batch = {{"clickstream", {{{"page", "Login1Page"}}, {{"page", "Login2Page"}}}},
                        {"InstallationEvent", {{{"guid", "SERIAL"}}}}};
    const Answer answer = http->post(events, batch, {{"Authorization", "WRITEKEY"}});
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.json(),
              (Json {{"clickstream", {{{"success", true}}, {{"success", true}}}},
                     {"InstallationEvent", {{{"success", true}}}}}));
    // A batch without the write key is refused with 401, and a top-level array with 400. Neither
    // is stored, since only one batch is kept below.
    EXPECT_EQ(http->post(events, batch).status, 401);
    EXPECT_EQ(http->post(events, Json::array({1}), {{"Authorization", "WRITEKEY"}}).status, 400);

    const auto batches = sandbox().analyticsBatches();
    ASSERT_EQ(batches.size(), 1U);
    EXPECT_EQ(batches[0]["key"], "WRITEKEY");
    EXPECT_EQ(batches[0]["events"], batch);
    // The stored project name, followed by "/events", must appear in the analytics URL.
    EXPECT_EQ(sandbox().analyticsUrl().find(batches[0]["project"].get<std::string>() + "/events") != std::string::npos,
              true);
    // The control endpoint reports the same single batch.
    EXPECT_EQ(http->get(targetOf(sandbox().controlUrl()) + "analytics").json()["batches"].size(), 1U);
}

TEST_F(SandboxTest, JsonRpcAnswersResultsErrorsAndCachedAnswers)
{
    auto http = client();
    const std::string rpc = targetOf(sandbox().rpcUrl());
    // Builds a JSON-RPC 2.0 request with id 1, adds cache_token only when one is given, and posts
    // it to the RPC target with the query appended.
    const auto call = [&](const std::string& method, const Json& params, const std::string& query,
                          const Json& cacheToken = Json()) {
        Json body = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", method}, {"params", params}};
        if (!cacheToken.is_null()) {
            body["cache_token"] = cacheToken;
        }
        return http->post(rpc + query, body).json();
    };
    const Json login = call("auth.login", {{"email", kDemoEmail}, {"password", kDemoPassword}}, "");
    EXPECT_EQ(login["result"]["token"], kDemoToken);
    EXPECT_EQ(call("auth.login", {{"email", kDemoEmail}, {"password", "x"}}, "")["error"]["code"], 2);

    const Json echo = {{"device_pk", 101}, {"client_identity", "client-1"}};
    // With a bad auth query or none at all, open_echo_service answers error code 9.
    EXPECT_EQ(call("m2m.open_echo_service", echo, "?auth=bad")["error"]["code"], 9);
    EXPECT_EQ(call("m2m.open_echo_service", echo, "")["error"]["code"], 9);
    const Json opened = call("m2m.open_echo_service", echo, std::string("?auth=") + kDemoToken);
    ASSERT_TRUE(opened.contains("result")) << opened;
    EXPECT_EQ(opened["id"], 1);
    // Sending back the cache_token from the earlier answer yields a cached marker instead of a
    // result.
    const Json cached = call("m2m.open_echo_service", echo, std::string("?auth=") + kDemoToken, opened["cache_token"]);
    EXPECT_EQ(cached["cached"], true);
    EXPECT_FALSE(cached.contains("result"));

    // The fault applies only to the first open_terminal call, which answers error code 1; the next
    // call gets a result.
    sandbox().addFault(Fault::rpc("devices.open_terminal", 1, "Session keep-alive required"));
    const Json terminal = {{"device_pk", 101}, {"name", "t"}, {"terminal_identity", "id-7"}};
    EXPECT_EQ(call("devices.open_terminal", terminal, std::string("?auth=") + kDemoToken)["error"]["code"], 1);
    EXPECT_TRUE(call("devices.open_terminal", terminal, std::string("?auth=") + kDemoToken).contains("result"));
    // -32601 and -32700 are the JSON-RPC 2.0 codes for an unknown method and for a body that is
    // not valid JSON.
    EXPECT_EQ(call("no.such.method", Json::object(), "")["error"]["code"], -32601);
    EXPECT_EQ(http->send(verb::post, rpc, "{not json").json()["error"]["code"], -32700);
}

TEST_F(SandboxTest, HttpFaultsAnswerCloseAndDelayThenStop)
{
    auto http = client();
    // Each fault here applies to one request only, and the request after it is served normally.
    sandbox().addFault(Fault::answer("profile/", 503, Json {{"detail", "Down for maintenance."}}));
    const Answer faulted = http->get(service("profile/"), tokenHeader(kDemoToken));
    EXPECT_EQ(faulted.status, 503);
    EXPECT_EQ(faulted.json(), (Json {{"detail", "Down for maintenance."}}));
    EXPECT_EQ(http->get(service("profile/"), tokenHeader(kDemoToken)).status, 200);

    sandbox().addFault(Fault::closing("devices/"));
    const Answer closed = http->get(service("devices/"), tokenHeader(kDemoToken));
    // A closing fault drops the connection with no answer, so status is 0 and error is set. The
    // next request on the same client still succeeds.
    EXPECT_EQ(closed.status, 0);
    EXPECT_TRUE(closed.error);
    EXPECT_EQ(http->get(service("devices/"), tokenHeader(kDemoToken)).status, 200);

    // A delayed fault still answers 200, but no sooner than 300 ms after sending.
    sandbox().addFault(Fault::delayed("devices/", std::chrono::milliseconds(300), 1));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(http->get(service("devices/"), tokenHeader(kDemoToken)).status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(300));
}

TEST_F(SandboxTest, StatusFaultsThatAllowNoBodyAnswerWithoutOneAndKeepTheConnection)
{
    auto http = client();
    const std::string rpc = targetOf(sandbox().rpcUrl());
    // HTTP allows no body with 304 or 204, so the fault's body must be dropped. The connection
    // must stay usable for the profile request after it.
    for (const int status : {304, 204}) {
        SCOPED_TRACE(status);
        sandbox().addFault(Fault::answer("jsonrpc/v2/", status, Json {{"detail", "a body that cannot be sent"}}));
        const Answer faulted = http->send(verb::post, rpc, "{}");
        EXPECT_EQ(faulted.status, status);
        EXPECT_TRUE(faulted.body.empty());
        EXPECT_EQ(http->get(service("profile/"), tokenHeader(kDemoToken)).status, 200);
    }
}

TEST_F(SandboxTest, ControlEndpointManagesFaultsAndPortGrants)
{
    auto http = client();
    const std::string control = targetOf(sandbox().controlUrl());
    // A fault added through the control endpoint answers 201 and appears in the list. DELETE on
    // faults clears it before it fires, so devices/ then answers 200.
    const Answer added = http->post(control + "faults", {{"kind", "status"}, {"path", "devices/"}, {"status", 500}});
    EXPECT_EQ(added.status, 201);
    EXPECT_EQ(http->get(control + "faults").json()["faults"].size(), 1U);
    EXPECT_EQ(http->send(verb::delete_, control + "faults").status, 200);
    EXPECT_EQ(http->get(service("devices/"), tokenHeader(kDemoToken)).status, 200);

    const Answer bad = http->post(control + "faults", {{"kind", "explode"}});
    EXPECT_EQ(bad.status, 400);
    // An unknown kind is refused with 400, and the detail names that kind.
    EXPECT_NE(bad.json()["detail"].get<std::string>().find("explode"), std::string::npos);

    // The control endpoint sets an account's port grant by the e-mail in its path; the profile
    // then reports that grant.
    const Answer ports = http->send(verb::put, control + "accounts/demo@corvane.test/ports", R"({"ports":[22]})");
    EXPECT_EQ(ports.status, 200);
    EXPECT_EQ(http->get(service("profile/"), tokenHeader(kDemoToken)).json()["port_forwarding_ports"],
              Json::array({22}));
}

} // namespace
} // namespace vantrel::sandbox::testing
