// The service client against the sandbox service: the account and device endpoints, the error texts the
// screens show, and the HTTP client's behaviour on bad answers.

#include "core/base/LocalizedText.h"
#include "core/dispatch/NotificationCenter.h"
#include "core/records/RESTShellDevice.h"
#include "core/service/NetworkError.h"
#include "core/service/ShellRESTAPI.h"
#include "core/service/TlsClient.h"
#include "core/service/Url.h"
#include "core/store/ShellUserDefaults.h"
#include "platform/Log.h"

#include "tests/support/MainQueueFixture.h"
#include "tests/support/SandboxEnvironment.h"

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <filesystem>
#include <future>
#include <thread>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using sandbox::Fault;
using testing::SandboxEnvironment;

// Registers the sandbox once for the test program; googletest takes ownership and sets it up
// before the first test, so fixtures can reach it through SandboxEnvironment::sandbox().
const auto* const environment = ::testing::AddGlobalTestEnvironment(new SandboxEnvironment());

// Credentials the sandbox accepts for its demo account; the sign-in test requires kDemoToken to be
// the token it issues for them.
constexpr const char* kDemoEmail = "demo@corvane.test";
constexpr const char* kDemoPassword = "demo-password";
constexpr const char* kDemoToken = "demo-token-7f3a9c2e41b8";

/** Completions land here; the test runs the main queue until one has. */
template <class T>
struct Outcome {
    // Holds only the latest completion; the test runs until it is set and reads it once.
    std::optional<GenericRESTResponse<T>> response;
    auto receiver()
    {
        // The completion points at this outcome, which must stay alive until the call completes.
        return [this](GenericRESTResponse<T> answer) { response = std::move(answer); };
    }
};

class ServiceTest : public ::testing::Test, protected testing::MainQueueFixture {
protected:
    // The shared API and preferences outlive each test, so faults and user data are reset; no
    // token is stored unless a test stores one.
    ServiceTest()
    {
        SandboxEnvironment::sandbox().clearFaults();
        preferences().clearUserData();
    }

    static ShellRESTAPI& api() { return ShellRESTAPI::sharedAPI(); }
    static ShellUserDefaults& preferences() { return ShellUserDefaults::sharedInstance(); }

    template <class T>
    GenericRESTResponse<T> wait(Outcome<T>& outcome)
    {
        // Runs the main queue, where completions land, until an answer is set or 40 s pass.
        EXPECT_TRUE(runUntil([&] { return outcome.response.has_value(); }, 40s));
        // After a timeout an empty response is returned, so the test's own checks report the
        // failure.
        return outcome.response.value_or(GenericRESTResponse<T>{});
    }

    // Finds the newest request whose path, with the query cut off, ends in pathEnd:
    // "/apps/devices/X/ports/?a=b" matches "ports/". Gives nullopt when none matches.
    std::optional<sandbox::RecordedRequest> lastRequestTo(const std::string& pathEnd)
    {
        auto requests = SandboxEnvironment::sandbox().requests();
        for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
            const std::string path = it->target.substr(0, it->target.find('?'));
            if (path.size() >= pathEnd.size() && path.compare(path.size() - pathEnd.size(), pathEnd.size(), pathEnd) == 0) {
                return *it;
            }
        }
        return std::nullopt;
    }
};

TEST_F(ServiceTest, SignInStoresTheTokenWithoutSendingOneBefore)
{
    // An old token is stored first to show that sign-in neither sends it nor keeps it.
    preferences().setAuthToken("old-token", false);
    Outcome<RESTLoginResponse> outcome;
    api().connect(kDemoEmail, kDemoPassword, outcome.receiver());
    const auto response = wait(outcome);
    ASSERT_FALSE(response.error) << response.error->text();
    EXPECT_EQ(response.result->msgToken, kDemoToken);
    // The demo account needs no second factor.
    EXPECT_FALSE(response.result->msgAuthyToken);
    EXPECT_EQ(preferences().getAuthToken(), kDemoToken);

    const auto request = lastRequestTo("auth/");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->headers.count("authorization"), 0u) << "sign-in goes without the old token";
    // The body holds exactly the two credentials.
    EXPECT_EQ(Json::parse(request->body), (Json{{"email", kDemoEmail}, {"password", kDemoPassword}}));
}

TEST_F(ServiceTest, SignInFailuresCountTheMembersOfTheErrorBody)
{
    struct Case {
        const char* email;
        std::optional<std::string> password;
        std::int32_t members;
    };
    // Every failure shares the same text and status 400; only errorCount, the number of members in
    // the error body, differs, with one member only for a known address in the e-mail step.
    const Case cases[] = {
        {kDemoEmail, "wrong", 2},                  // a wrong password
        {"nobody@corvane.test", "whatever", 2},    // an unknown account
        {kDemoEmail, std::nullopt, 1},             // the e-mail step: a known address
        {"nobody@corvane.test", std::nullopt, 2},  // the e-mail step: an unknown address
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email);
        Outcome<RESTLoginResponse> outcome;
        api().connect(c.email, c.password, outcome.receiver());
        const auto response = wait(outcome);
        ASSERT_TRUE(response.error);
        EXPECT_EQ(response.error->description, "Invalid email or password");
        EXPECT_EQ(response.error->code, 400);
        EXPECT_EQ(response.errorCount, c.members);
    }
}

TEST_F(ServiceTest, APasswordNeverReachesALogLineOrAnErrorText)
{
    // A recognisable password, so any leak is found by a substring search.
    constexpr const char* kMarkedPassword = "correct-horse-battery-staple";
    std::vector<std::string> lines;
    // Collects every log line written while the calls run.
    LogCapture capture([&lines](std::string_view line) { lines.emplace_back(line); });
    // Each way sign-in can fail: a refusal, an empty error body, an error body with text, and a
    // connection closed without an answer.
    const struct {
        const char* name;
        std::optional<Fault> fault;
    } cases[] = {
        {"a wrong password", std::nullopt},
        {"an answer without a body", Fault::answer("auth/", 502, Json::array())},
        {"an error body", Fault::answer("auth/", 500, {{"detail", "Try later."}})},
        {"a connection closed without an answer", Fault::closing("auth/", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fault) {
            // Each fault is added before its case's call; the wrong-password case needs none.
            SandboxEnvironment::sandbox().addFault(*c.fault);
        }
        Outcome<RESTLoginResponse> outcome;
        api().connect(kDemoEmail, std::string(kMarkedPassword), outcome.receiver());
        const auto response = wait(outcome);
        ASSERT_TRUE(response.error);
        // The error text is checked here, and every captured line once all cases have run.
        EXPECT_EQ(response.error->text().find(kMarkedPassword), std::string::npos) << response.error->text();
    }
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find(kMarkedPassword), std::string::npos) << line;
    }
}

TEST_F(ServiceTest, SecondFactorReplacesThePreliminaryToken)
{
    Outcome<RESTLoginResponse> signIn;
    // The first step only yields a preliminary answer flagged for a second factor.
    api().connect("twofactor@corvane.test", "twofactor-password", signIn.receiver());
    const auto first = wait(signIn);
    ASSERT_FALSE(first.error);
    EXPECT_TRUE(first.result->msgAuthyToken);

    Outcome<RESTVerifyTokenResponse> wrongCode;
    api().verifyTokenWithEmail("twofactor@corvane.test", "000000", wrongCode.receiver());
    EXPECT_TRUE(wait(wrongCode).error);

    Outcome<RESTVerifyTokenResponse> verify;
    api().verifyTokenWithEmail("twofactor@corvane.test", "246810", verify.receiver());
    const auto verified = wait(verify);
    ASSERT_FALSE(verified.error);
    EXPECT_EQ(verified.result->msgToken, "twofactor-token-52d0e6a7c913");
    // The verified token replaces the stored one.
    EXPECT_EQ(preferences().getAuthToken(), "twofactor-token-52d0e6a7c913");
}

TEST_F(ServiceTest, ProfileIsReadWithTheStoredTokenAndKeptInThePreferences)
{
    preferences().setAuthToken(kDemoToken, false);
    Outcome<RESTShellUser> outcome;
    // nullopt means the stored token is sent.
    api().getProfileWithToken(std::nullopt, outcome.receiver());
    const auto response = wait(outcome);
    ASSERT_FALSE(response.error);
    EXPECT_EQ(response.result->msgEmail, kDemoEmail);
    // The forwarding ports exactly as the sandbox's profile lists them.
    EXPECT_EQ(response.result->msgForwardingPorts, Json::array({-1}));
    EXPECT_EQ(preferences().getRESTShellUser(), response.result);
    // The header carries the word Token, a space and the token.
    EXPECT_EQ(lastRequestTo("profile/")->headers.at("authorization"), std::string("Token ") + kDemoToken);
}

TEST_F(ServiceTest, AnUnknownTokenPostsSessionExpiredAndReadsTheErrorBody)
{
    std::vector<Notification> expired;
    // Every session-expired notice during the call is collected.
    auto registration = NotificationCenter::defaultCenter().addObserver(
        nSessionExpired, [&expired](const Notification& notification) { expired.push_back(notification); });
    Outcome<RESTShellUser> outcome;
    api().getProfileWithToken("not-a-token", outcome.receiver());
    const auto response = wait(outcome);
    ASSERT_TRUE(response.error);
    // A 401 answer whose error body has one member.
    EXPECT_EQ(response.httpStatus, 401u);
    EXPECT_EQ(response.errorCount, 1);
    EXPECT_EQ(response.error->description, "Invalid token.");
    ASSERT_EQ(expired.size(), 1u);
    // The notice's object is the API instance that made the call.
    EXPECT_EQ(std::get<const void*>(expired[0].object), static_cast<const void*>(&api()));
    EXPECT_FALSE(preferences().getRESTShellUser()) << "a failed profile call stores nothing";
}

TEST_F(ServiceTest, DevicesCarryEveryMemberOfTheRecord)
{
    preferences().setAuthToken(kDemoToken, false);
    Outcome<Json> outcome;
    api().getDevices(outcome.receiver());
    const auto response = wait(outcome);
    ASSERT_FALSE(response.error);
    ASSERT_TRUE(response.result->is_array());
    ASSERT_FALSE(response.result->empty());
    // One record from the list is turned into a RESTShellDevice.
    const RESTShellDevice device = RESTShellDevice::createFromDict(response.result->front());
    EXPECT_TRUE(isPresent(device.msgSerial));
    // Its ports address lies under the sandbox's service address, the origin the token may be sent
    // to.
    EXPECT_TRUE(textOf(device.msgPortsUrl)->rfind(SandboxEnvironment::sandbox().serviceUrl(), 0) == 0);
}

TEST_F(ServiceTest, PortsCallSendsIdentityServiceAndPortAsText)
{
    preferences().setAuthToken(kDemoToken, false);
    const std::string portsUrl = SandboxEnvironment::sandbox().serviceUrl() + "devices/CRV-SANDBOX-0001/ports/";
    // Once with a port and once with an absent one, which must be left out of the body rather than
    // sent as null.
    for (const JsonField& port : {JsonField("22"), JsonField()}) {
        Outcome<Json> outcome;
        api().callPorts(portsUrl, "id-7", port, "redirect-port", context().get_executor(), outcome.receiver());
        wait(outcome); // refused: no relay connection has this identity; the body is what counts here
        Json expected = {{"m2m_identity", "id-7"}, {"service", "redirect-port"}};
        if (isPresent(port)) {
            // The port travels as text, not as a number.
            expected["port"] = "22";
        }
        EXPECT_EQ(Json::parse(lastRequestTo("ports/")->body), expected);
    }
}

TEST_F(ServiceTest, TheTokenGoesOnlyToTheServicesOwnOrigin)
{
    preferences().setAuthToken(kDemoToken, false);
    const std::string service = SandboxEnvironment::sandbox().serviceUrl(); // https://127.0.0.1:P/apps/
    // The service's own port and its neighbour, to show that the port is part of the origin.
    const std::string port = std::to_string(parseUrl(service).value().port);
    const std::string otherPort = std::to_string(parseUrl(service).value().port + 1);
    const std::string path = "/apps/devices/CRV-SANDBOX-0001/ports/";
    struct Case {
        std::string url;
        bool sent;
    };
    // Only https with the same host text and port counts as the service's origin, whatever the
    // query; dot segments in the path, plain or percent-encoded in any letter case, block the
    // token, while dots inside a segment or in the query do not.
    const Case cases[] = {
        {service + "devices/CRV-SANDBOX-0001/ports/", true},
        {"https://127.0.0.1:" + port + path + "?next=https://elsewhere.test/", true},
        {"https://localhost:" + port + path, false}, // the same server under another name
        {"https://127.0.0.1:" + otherPort + path, false},
        {"http://127.0.0.1:" + port + path, false},
        {"https://127.0.0.1:" + port + "@elsewhere.test" + path, false},
        {"not an address", false},
        // Dot segments would lead the token to another path of the same server, and a proxy may resolve them.
        {service + "devices/../../evil/ports/", false},
        {service + "devices/%2e%2e/%2E%2e/evil/", false},
        {service + "devices/.%2E/evil/", false},
        {service + "devices/./CRV-SANDBOX-0001/ports/", false},
        {service + "devices/CRV-SANDBOX-0001/ports/?back=../..", true},
        {service + "devices/CRV..SANDBOX/ports/", true},
    };
    int caseNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // A unique identity per case shows whether this case's request, not an earlier one,
        // reached the sandbox.
        const std::string identity = "origin-case-" + std::to_string(++caseNumber);
        Outcome<Json> outcome;
        api().callPorts(c.url, identity, JsonField("22"), "redirect-port", context().get_executor(),
                        outcome.receiver());
        const auto response = wait(outcome);
        ASSERT_TRUE(response.error) << "no relay connection has this identity";
        const auto received = lastRequestTo("ports/");
        // Arrival needs both a recorded ports request and this case's identity in its body.
        const bool arrived = received && received->body.find(identity) != std::string::npos;
        EXPECT_EQ(arrived, c.sent);
        if (arrived) {
            // The same-origin requests carry the stored token.
            EXPECT_EQ(received->headers.at("authorization"), std::string("Token ") + kDemoToken);
        } else {
            // A blocked request never reaches the sandbox and fails with kTokenRefusedForOrigin.
            EXPECT_EQ(response.error->code, NetworkError::kTokenRefusedForOrigin);
        }
    }
}

// A forwarded connection waits for its ports call: the call runs on the connection's own loop, completes there and
// keeps its connection to the service there for the next one.
TEST_F(ServiceTest, APortsCallRunsAndCompletesOnTheCallersLoop)
{
    preferences().setAuthToken(kDemoToken, false);
    // A private loop on its own thread; the work guard keeps run from returning while no call is
    // pending.
    boost::asio::io_context loop;
    auto work = boost::asio::make_work_guard(loop);
    std::thread loopThread([&loop] { loop.run(); });
    const std::string portsUrl = SandboxEnvironment::sandbox().serviceUrl() + "devices/CRV-SANDBOX-0001/ports/";
    // Counted from here because the shared client may already hold connections from earlier tests.
    const auto opened = http::Client::shared().connectionsOpened();
    // Two calls in a row, so the second can find the connection the first kept.
    for (int call = 0; call < 2; ++call) {
        std::promise<std::thread::id> completedOn;
        api().callPorts(portsUrl, "id-7", JsonField("22"), "redirect-port", loop.get_executor(),
                        [&completedOn](GenericRESTResponse<Json>) {
                            completedOn.set_value(std::this_thread::get_id());
                        });
        auto completion = completedOn.get_future();
        // Waits on the future, not the main queue, because the completion must come on loopThread.
        ASSERT_EQ(completion.wait_for(20s), std::future_status::ready);
        EXPECT_EQ(completion.get(), loopThread.get_id());
    }
    // Both calls together opened one connection, which stayed with the loop between them.
    EXPECT_EQ(http::Client::shared().connectionsOpened(), opened + 1)
        << "the second call reuses the first's connection";
    // Releasing the guard lets run return once the loop has no other work, so join can finish.
    work.reset();
    loopThread.join();
}

// A program that stops while a call is under way drops the call's loop: the call, its connection and whatever its
// completion holds go with it.
TEST_F(ServiceTest, ACallUnderWayGoesWithItsLoop)
{
    preferences().setAuthToken(kDemoToken, false);
    // Holds back a ports answer for 10 s, so the call is still waiting when the loop goes.
    SandboxEnvironment::sandbox().addFault(Fault::delayed("ports/", 10s, 1));
    auto loop = std::make_unique<boost::asio::io_context>();
    // Once moved into the completion it is held only there, so its expiry shows the completion was
    // destroyed.
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> heldByTheCompletion = held;
    api().callPorts(SandboxEnvironment::sandbox().serviceUrl() + "devices/CRV-SANDBOX-0001/ports/", "id-7",
                    JsonField("22"), "redirect-port", loop->get_executor(),
                    [held = std::move(held)](GenericRESTResponse<Json>) { ADD_FAILURE() << "it cannot complete"; });
    // Runs the loop long enough to send the request but not to get the answer.
    loop->run_for(500ms); // the request is out, its answer 10 s away
    ASSERT_FALSE(heldByTheCompletion.expired());
    // Destroying an io_context destroys its unfinished handlers, and with them the call and its
    // completion.
    loop.reset();
    // Expiry now shows the completion was destroyed without ever running.
    EXPECT_TRUE(heldByTheCompletion.expired());
}

TEST_F(ServiceTest, APortsCallOnAConnectionTheServerClosesIsSentOnce)
{
    preferences().setAuthToken(kDemoToken, false);
    const std::string portsUrl = SandboxEnvironment::sandbox().serviceUrl() + "devices/CRV-SANDBOX-0001/ports/";
    Outcome<Json> warm; // refused (no relay connection has the identity), leaving a kept-alive connection
    api().callPorts(portsUrl, "id-6", JsonField("22"), "redirect-port", context().get_executor(), warm.receiver());
    // The identity is refused with 400, and the connection stays open for the next call.
    ASSERT_EQ(wait(warm).httpStatus, 400);
    // Counts every ports POST the sandbox has recorded so far.
    const auto portsCalls = [] {
        const auto requests = SandboxEnvironment::sandbox().requests();
        return std::count_if(requests.begin(), requests.end(), [](const sandbox::RecordedRequest& request) {
            return request.method == "POST" && request.target.find("/ports/") != std::string::npos;
        });
    };
    const auto before = portsCalls();
    // The sandbox closes the connection on a ports request instead of answering.
    SandboxEnvironment::sandbox().addFault(Fault::closing("ports/", 1));
    Outcome<Json> outcome;
    api().callPorts(portsUrl, "id-7", JsonField("22"), "redirect-port", context().get_executor(), outcome.receiver());
    const auto response = wait(outcome);
    ASSERT_TRUE(response.error);
    EXPECT_EQ(response.error->code, NetworkError::kConnectionLost);
    // Unlike the GET in AKeptConnectionThatTheServerDroppedIsReplaced, a POST that may have
    // reached the service is not sent again.
    EXPECT_EQ(portsCalls(), before + 1) << "the service may have opened the port: the call is not repeated";
}

TEST_F(ServiceTest, ErrorBodiesAndBrokenAnswersBecomeClearErrors)
{
    preferences().setAuthToken(kDemoToken, false);
    struct Case {
        const char* name;
        Fault fault;
        std::optional<std::string> description; // nothing: any error will do, only not a crash or a result
    };
    // Text members of an error body are joined without separators; non-text members add no text
    // and leave an empty description; the other cases need only some error and no result, and the
    // 17 MiB body is past the 16 MiB limit the HTTP client tests check.
    const Case cases[] = {
        {"two texts joined", Fault::answer("devices/", 403, {{"a", {"First."}}, {"b", "Second."}}), "First.Second."},
        {"non-text members count but add nothing", Fault::answer("devices/", 400, {{"a", 5}, {"b", {{"x", 1}}}}), ""},
        {"an error without a body", Fault::answer("devices/", 502, Json::array()), std::nullopt},
        {"closed without an answer", Fault::closing("devices/", 2), std::nullopt},
        {"a body too large", Fault::answer("devices/", 200, std::string(17 * 1024 * 1024, 'x')), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SandboxEnvironment::sandbox().clearFaults();
        SandboxEnvironment::sandbox().addFault(c.fault);
        Outcome<Json> outcome;
        api().getDevices(outcome.receiver());
        const auto response = wait(outcome);
        ASSERT_TRUE(response.error);
        EXPECT_FALSE(response.result);
        if (c.description) {
            EXPECT_EQ(response.error->description, *c.description);
        }
    }
}

TEST_F(ServiceTest, AProfileAnswerOfTheWrongShapeIsAnErrorAndStoresNothing)
{
    preferences().setAuthToken(kDemoToken, false);
    // The profile answer is a list instead of an object.
    SandboxEnvironment::sandbox().addFault(Fault::answer("profile/", 200, Json::array({"not", "a", "profile"})));
    Outcome<RESTShellUser> outcome;
    api().getProfileWithToken(std::nullopt, outcome.receiver());
    const auto response = wait(outcome);
    ASSERT_TRUE(response.error);
    EXPECT_EQ(response.error->code, NetworkError::kCannotDecodeContent);
    EXPECT_FALSE(preferences().getRESTShellUser());
}

TEST_F(ServiceTest, AFailureWhileTheNetworkIsUnreachableIsTheNoConnectionError)
{
    // Points at the sandbox but reports the network as unreachable for every address.
    class Offline final : public AbstractAPI {
    public:
        using AbstractAPI::AbstractAPI;
        std::string getCallURL() const override { return SandboxEnvironment::sandbox().serviceUrl(); }
        bool connected(const std::string&) const override { return false; }
    };
    Offline offline(http::Client::shared());
    // The server answers 500, yet with the network unreachable the error becomes the no-connection
    // one, code 0 with the localized text.
    SandboxEnvironment::sandbox().addFault(Fault::answer("profile/", 500));
    Outcome<Json> outcome;
    offline.prepareRESTOperationWithMessage(nullptr, std::nullopt, "profile/", kMethodGet, std::nullopt, std::nullopt,
                                            outcome.receiver());
    const auto response = wait(outcome);
    ASSERT_TRUE(response.error);
    EXPECT_EQ(response.error->code, 0);
    EXPECT_EQ(response.error->description, localizedText("crv_core_no_connection"));
}

TEST_F(ServiceTest, ProgressIsShownWhileARequestRunsAndHiddenWhenItIsReleased)
{
    // Show and hide notices are recorded by name, in order.
    std::vector<std::string> notices;
    auto show = NotificationCenter::defaultCenter().addObserver(nShowProgress, [&](const auto& n) { notices.push_back(n.name); });
    auto hide = NotificationCenter::defaultCenter().addObserver(nHideProgress, [&](const auto& n) { notices.push_back(n.name); });
    Outcome<Json> outcome;
    api().getDevices(outcome.receiver());
    // Show is posted at once when the request starts, before any answer arrives.
    EXPECT_EQ(notices, std::vector<std::string>{nShowProgress});
    wait(outcome);
    // Hide follows the completion once the request is released, so the queue is run until it
    // arrives.
    EXPECT_TRUE(runUntil([&] { return notices.size() == 2; }));
    EXPECT_EQ(notices.back(), nHideProgress);
}

// ---- The HTTP client itself ----

class HttpClientTest : public ServiceTest {
protected:
    /** The sandbox closes kept-alive connections after 100 ms of silence while this lives (60 s otherwise). */
    struct ShortServerIdleTimeout {
        ShortServerIdleTimeout() { SandboxEnvironment::sandbox().setHttpIdleTimeout(100ms); }
        ~ShortServerIdleTimeout() { SandboxEnvironment::sandbox().setHttpIdleTimeout(60s); }
    };

    // Hands the answer back through the main queue, so the test thread sees it while runUntil runs
    // the queue.
    Result<http::Response> exchange(http::Client& client, http::Request request)
    {
        std::optional<Result<http::Response>> outcome;
        client.send(std::move(request), [&](Result<http::Response> answer) {
            queue().post([&outcome, answer = std::move(answer)] { outcome = answer; });
        });
        EXPECT_TRUE(runUntil([&] { return outcome.has_value(); }, 40s));
        // After a timeout a network error with code 0 is returned.
        return outcome.value_or(Result<http::Response>(networkError(0, "no answer")));
    }

    // A GET of the profile with the demo token and the given timeout.
    http::Request profileRequest(std::chrono::milliseconds timeout = http::kDefaultTimeout)
    {
        http::Request request;
        request.url = SandboxEnvironment::sandbox().serviceUrl() + "profile/";
        request.headers = {{"Authorization", std::string("Token ") + kDemoToken}};
        request.timeout = timeout;
        return request;
    }
};

TEST_F(HttpClientTest, SequentialRequestsShareOneKeptAliveConnection)
{
    // A private client, so its connection count starts at zero and counts only this test's
    // requests.
    http::Client client(tls::sharedClientContext());
    for (int i = 0; i < 5; ++i) {
        const auto answer = exchange(client, profileRequest());
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer.value().status, 200u);
    }
    EXPECT_EQ(client.connectionsOpened(), 1u);
}

TEST_F(HttpClientTest, AKeptConnectionThatTheServerDroppedIsReplaced)
{
    http::Client client(tls::sharedClientContext());
    ASSERT_TRUE(exchange(client, profileRequest()));
    // The sandbox closes the kept connection on a profile request; the GET is sent again on a new
    // one and succeeds.
    SandboxEnvironment::sandbox().addFault(Fault::closing("profile/", 1));
    const auto answer = exchange(client, profileRequest());
    ASSERT_TRUE(answer) << answer.error().text();
    EXPECT_EQ(answer.value().status, 200u);
    EXPECT_EQ(client.connectionsOpened(), 2u);
}

// A kept connection that the server closes is closed here too, at once: it holds no descriptor until the next
// request finds it closed.
TEST_F(HttpClientTest, AKeptConnectionTheServerClosesIsClosedAtOnce)
{
    // Counts this process's open descriptors; the sandbox runs in the same process, so both ends
    // of the connection are among them.
    const auto openDescriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    // Kept for the whole test, so the sandbox soon drops the connection the client keeps after the
    // first exchange.
    const ShortServerIdleTimeout shortIdleTimeout;
    http::Client client(tls::sharedClientContext());
    ASSERT_TRUE(exchange(client, profileRequest()));
    const auto withKeptConnection = openDescriptors(); // its two ends: the client's and the sandbox's
    // The client must close its end within 2 s without sending another request.
    EXPECT_TRUE(runUntil([&] { return openDescriptors() == withKeptConnection - 2; }, 2s)) << "both ends closed";
}

// A kept connection may have been cut off by a network change without a word: none is reused after the client
// was told to let go of them, and none is held longer than the idle limit.
TEST_F(HttpClientTest, KeptConnectionsAreLetGoWhenToldAndAfterTheIdleLimit)
{
    http::Client client(tls::sharedClientContext());
    // The 600 ms sleep below is twice this limit.
    client.setKeptConnectionIdleLimit(300ms);
    ASSERT_TRUE(exchange(client, profileRequest()));
    ASSERT_TRUE(exchange(client, profileRequest()));
    EXPECT_EQ(client.connectionsOpened(), 1u) << "reused while fresh";

    client.forgetKeptConnections();
    ASSERT_TRUE(exchange(client, profileRequest()));
    EXPECT_EQ(client.connectionsOpened(), 2u) << "not reused once forgotten";

    // Twice the idle limit, so the connection kept after the previous exchange is too old for the
    // next.
    std::this_thread::sleep_for(600ms);
    ASSERT_TRUE(exchange(client, profileRequest()));
    EXPECT_EQ(client.connectionsOpened(), 3u) << "not reused after the idle limit";
}

// A connection opened ahead of a request carries it, although the server has meanwhile sent what follows its
// handshake (session tickets), which the kept connection's watch must take in rather than take for a close; one
// kept from before the client was told to let go does not count as ready.
TEST_F(HttpClientTest, AConnectionOpenedAheadCarriesTheNextRequest)
{
    http::Client client(tls::sharedClientContext());
    // Wanted only until now, so it is opened once and not replaced later.
    client.keepConnectionReady(profileRequest().url, std::chrono::steady_clock::now());
    ASSERT_TRUE(runUntil([&] { return client.connectionsOpened() == 1u; }));
    std::this_thread::sleep_for(300ms); // its handshake over and the tickets read
    ASSERT_TRUE(exchange(client, profileRequest()));
    ASSERT_TRUE(exchange(client, profileRequest()));
    // Both requests went on the connection opened ahead.
    EXPECT_EQ(client.connectionsOpened(), 1u);

    // After a network change the kept one is not reused: one wanted ready again is a new one.
    client.forgetKeptConnections();
    client.keepConnectionReady(profileRequest().url, std::chrono::steady_clock::now());
    ASSERT_TRUE(runUntil([&] { return client.connectionsOpened() == 2u; }));
    // Again time for the new handshake and tickets before the request.
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(exchange(client, profileRequest()));
    EXPECT_EQ(client.connectionsOpened(), 2u);
}

// While a connection is wanted ready, one closed for being idle is replaced; once no longer wanted, none is.
TEST_F(HttpClientTest, AConnectionIsKeptReadyUntilTheTimeGiven)
{
    http::Client client(tls::sharedClientContext());
    // With a 200 ms idle limit and the connection wanted for 1 s, at least the first and two
    // replacements are opened within 2 s.
    client.setKeptConnectionIdleLimit(200ms);
    const auto wantedUntil = std::chrono::steady_clock::now() + 1s;
    client.keepConnectionReady(profileRequest().url, wantedUntil);
    EXPECT_TRUE(runUntil([&] { return client.connectionsOpened() >= 3u; }, 2s)) << "replaced after the idle limit";

    // Past the wanted time with margin for a replacement already under way; from then on the count
    // must stay the same.
    std::this_thread::sleep_until(wantedUntil + 600ms);
    const auto openedOnceUnwanted = client.connectionsOpened();
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(client.connectionsOpened(), openedOnceUnwanted);
}

TEST_F(HttpClientTest, APostAfterTheServerClosedAnIdleConnectionGoesOutOnANewOne)
{
    // Servers close kept-alive connections that wait too long; a POST must then not be lost on the closed one.
    const ShortServerIdleTimeout shortIdleTimeout;
    http::Client client(tls::sharedClientContext());
    ASSERT_TRUE(exchange(client, profileRequest()));
    std::this_thread::sleep_for(500ms); // the sandbox closes the connection the client keeps
    // All recorded requests so far, not only POSTs.
    const auto postsBefore = SandboxEnvironment::sandbox().requests().size();

    http::Request post = profileRequest();
    post.method = "POST";
    post.url = SandboxEnvironment::sandbox().serviceUrl() + "devices/CRV-SANDBOX-0001/ports/";
    post.body = "{}";
    // Sent after the sandbox has closed the idle connection the client still keeps.
    const auto answer = exchange(client, post);

    ASSERT_TRUE(answer) << answer.error().text();
    // The closed connection was noticed and replaced, and the POST reached the sandbox exactly
    // once.
    EXPECT_EQ(client.connectionsOpened(), 2u);
    EXPECT_EQ(SandboxEnvironment::sandbox().requests().size(), postsBefore + 1);
}

TEST_F(HttpClientTest, AnAnswerUpToSixteenMebibytesArrivesAndALargerOneIsRefused)
{
    struct Case {
        const char* name;
        std::size_t size;
        bool arrives;
    };
    // 12 MiB is past the HTTP library's own default limit of 8 MiB.
    const Case cases[] = {{"12 MiB", 12u * 1024 * 1024, true}, {"17 MiB", 17u * 1024 * 1024, false}};
    http::Client client(tls::sharedClientContext());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sandbox sends the text as a JSON string, so the expected body is its compact JSON
        // form with the quotes.
        const std::string text(c.size, 'x');
        SandboxEnvironment::sandbox().addFault(Fault::answer("profile/", 200, text));
        const auto answer = exchange(client, profileRequest());
        if (c.arrives) {
            ASSERT_TRUE(answer) << answer.error().text();
            EXPECT_EQ(answer.value().body, toCompactJson(Json(text)));
        } else {
            ASSERT_FALSE(answer);
            // Past the 16 MiB limit no answer is given, only kResponseTooLarge.
            EXPECT_EQ(answer.error().code, NetworkError::kResponseTooLarge);
        }
    }
}

TEST_F(HttpClientTest, AServerThatNeverAnswersTimesOut)
{
    http::Client client(tls::sharedClientContext());
    // The answer is held back 5 s, far past the 300 ms timeout of this request.
    SandboxEnvironment::sandbox().addFault(Fault::delayed("profile/", 5s, 1));
    const auto answer = exchange(client, profileRequest(300ms));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().code, NetworkError::kTimedOut);
}

TEST_F(HttpClientTest, AServerWithAnUntrustedCertificateIsRefused)
{
    http::Client untrusting(tls::makeClientContext(std::nullopt)); // the system's store only
    const auto answer = exchange(untrusting, profileRequest());
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().code, NetworkError::kServerCertificateUntrusted);
    EXPECT_NE(answer.error().description.find("not trusted"), std::string::npos);
}

} // namespace
} // namespace vantrel
