// The tunnel end to end: a local client, a listener of the engine, the sandbox's relay over TLS and a TCP service
// behind the device port.

#include "ShellCore/IoContextPool.h"
#include "ShellCore/OpenChannelCount.h"
#include "ShellCore/RoutingServer.h"
#include "ShellCore/TunnelTimings.h"
#include "ShellCore/WarmRelayBudget.h"
#include "ShellCore/WarmRelayPool.h"

#include "core/dispatch/AsioMainQueue.h"
#include "core/service/HttpClient.h"
#include "core/service/ShellRESTAPI.h"
#include "core/store/ShellUserDefaults.h"

#include "platform/Log.h"
#include "tests/support/Digest.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/SandboxEnvironment.h"

#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackClient;
using testing::sha256Of;
using testing::SandboxEnvironment;

// Gateway 22: echo, 80: banner, 23: says "bye" and closes, 24: answers a line some time after it.
constexpr const char* kGateway = "CRV-SANDBOX-0001";
constexpr const char* kLogger = "CRV-SANDBOX-0002"; // 9: sink, 19: source
constexpr const char* kDemoToken = "demo-token-7f3a9c2e41b8";
constexpr const char* kClosingPort = "23";
constexpr const char* kSlowAnswerPort = "24";
constexpr std::size_t kMiB = 1024 * 1024;

/** A TCP service that greets every connection with "bye" and closes it at once. */
class ClosingService {
public:
    ClosingService()
        : m_acceptor(m_context, {boost::asio::ip::address_v4::loopback(), 0})
    {
        accept();
        m_thread = std::thread([this] { m_context.run(); });
    }
    ~ClosingService()
    {
        m_context.stop();
        m_thread.join();
    }
    std::uint16_t port() const { return m_acceptor.local_endpoint().port(); }

private:
    void accept()
    {
        m_acceptor.async_accept([this](const boost::system::error_code& error, boost::asio::ip::tcp::socket socket) {
            if (!error) {
                boost::system::error_code ignored;
                boost::asio::write(socket, boost::asio::buffer(std::string_view("bye\n")), ignored);
                socket.close(ignored);
            }
            accept();
        });
    }

    boost::asio::io_context m_context;
    boost::asio::ip::tcp::acceptor m_acceptor;
    std::thread m_thread;
};

/**
 * A TCP service that reads one line, "<words> <milliseconds>", and answers "answer to <line>" that many
 * milliseconds later, then keeps the connection open: a device working on a request. It never learns that the
 * client has ended its data, as the relay protocol has no such packet.
 */
class SlowAnswerService {
public:
    SlowAnswerService()
        : m_acceptor(m_context, {boost::asio::ip::address_v4::loopback(), 0})
    {
        accept();
        m_thread = std::thread([this] { m_context.run(); });
    }
    ~SlowAnswerService()
    {
        m_context.stop();
        m_thread.join();
    }
    std::uint16_t port() const { return m_acceptor.local_endpoint().port(); }

private:
    struct Exchange {
        explicit Exchange(boost::asio::ip::tcp::socket connection)
            : socket(std::move(connection))
            , timer(socket.get_executor())
        {
        }
        boost::asio::ip::tcp::socket socket;
        boost::asio::steady_timer timer;
        std::string line;
        std::string answer;
    };

    void accept()
    {
        m_acceptor.async_accept([this](const boost::system::error_code& error, boost::asio::ip::tcp::socket socket) {
            if (!error) {
                auto exchange = std::make_shared<Exchange>(std::move(socket));
                boost::asio::async_read_until(exchange->socket, boost::asio::dynamic_buffer(exchange->line), '\n',
                                              [exchange](const boost::system::error_code& readError, std::size_t) {
                                                  if (!readError) {
                                                      answerLater(exchange);
                                                  }
                                              });
            }
            accept();
        });
    }

    static void answerLater(const std::shared_ptr<Exchange>& exchange)
    {
        exchange->answer = "answer to " + exchange->line;
        const auto delay = std::strtol(exchange->line.c_str() + exchange->line.rfind(' ') + 1, nullptr, 10);
        exchange->timer.expires_after(std::chrono::milliseconds(delay));
        exchange->timer.async_wait([exchange](const boost::system::error_code&) {
            boost::asio::async_write(exchange->socket, boost::asio::buffer(exchange->answer),
                                     [exchange](const boost::system::error_code&, std::size_t) {
                                         // Stays open: held by the read below until the relay closes the route.
                                         exchange->line.clear();
                                         boost::asio::async_read_until(
                                             exchange->socket, boost::asio::dynamic_buffer(exchange->line), '\n',
                                             [exchange](const boost::system::error_code&, std::size_t) {});
                                     });
        });
    }

    boost::asio::io_context m_context;
    boost::asio::ip::tcp::acceptor m_acceptor;
    std::thread m_thread;
};

/** The log lines written while it lives, from any thread. */
class ThreadSafeLog {
public:
    ThreadSafeLog()
        : m_capture([this](std::string_view line) {
            std::lock_guard lock(m_mutex);
            m_lines.emplace_back(line);
        })
    {
    }

    bool has(const std::function<bool(const std::string&)>& matches) const
    {
        std::lock_guard lock(m_mutex);
        return std::any_of(m_lines.begin(), m_lines.end(), matches);
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    LogCapture m_capture; // last: it may call in as soon as it exists
};

ClosingService& closingService()
{
    static ClosingService service;
    return service;
}

SlowAnswerService& slowAnswerService()
{
    static SlowAnswerService service;
    return service;
}

const auto* const environment = ::testing::AddGlobalTestEnvironment(new SandboxEnvironment([](Json& fixture) {
    for (Json& device : fixture["devices"]) {
        if (device["serial"] == kGateway) {
            device["targets"][kClosingPort] = "127.0.0.1:" + std::to_string(closingService().port());
            device["targets"][kSlowAnswerPort] = "127.0.0.1:" + std::to_string(slowAnswerService().port());
        }
    }
}));

std::string patternOf(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7919 + i / 65536) & 0xFF);
    }
    return bytes;
}

/** The engine as the daemon runs it: two loops on two threads, the main queue a strand of the first. */
class TunnelTest : public ::testing::Test {
protected:
    TunnelTest()
        : m_main(boost::asio::make_strand(m_loops.mainContext()))
        , m_queue(m_main)
        , m_installation(m_queue)
    {
        m_loops.startThreads();
        m_mainThread = std::thread([this] { m_loops.runMain(); });
        onMain([] { ShellUserDefaults::sharedInstance().setAuthToken(kDemoToken, false); });
        SandboxEnvironment::sandbox().clearFaults();
        SandboxEnvironment::sandbox().setRelayPingInterval(kDefaultRelayPingInterval);
    }

    ~TunnelTest() override
    {
        onMain([this] {
            for (auto& server : m_servers) {
                server->close();
            }
        });
        // The closes were queued on the channels' loops; once a task queued after them has run on every loop,
        // they have run. Then the loops stop with whatever else is still queued, as the daemon's do.
        std::vector<std::future<void>> reached;
        for (std::size_t loop = 0; loop < kLoops; ++loop) {
            auto marker = std::make_shared<std::promise<void>>();
            reached.push_back(marker->get_future());
            boost::asio::post(m_loops.nextExecutor(), [marker] { marker->set_value(); });
        }
        for (auto& loop : reached) {
            EXPECT_EQ(loop.wait_for(10s), std::future_status::ready);
        }
        m_loops.stop();
        m_mainThread.join();
    }

    template <class Function>
    auto onMain(Function function) -> decltype(function())
    {
        std::packaged_task<decltype(function())()> task(std::move(function));
        auto result = task.get_future();
        boost::asio::post(m_main, [&task] { task(); });
        return result.get();
    }

    /** The device record the service gives for serial. */
    Json deviceRecord(const std::string& serial)
    {
        std::promise<Json> devices;
        onMain([&devices] {
            ShellRESTAPI::sharedAPI().getDevices([&devices](GenericRESTResponse<Json> response) {
                devices.set_value(response.result.value_or(Json::array()));
            });
        });
        for (const Json& device : devices.get_future().get()) {
            if (device["serial"] == serial) {
                return device;
            }
        }
        ADD_FAILURE() << "no device " << serial;
        return Json::object();
    }

    /** Starts a listener for a forward to the device port; returns the local port. */
    std::uint16_t forward(const std::string& serial, const std::string& remotePort,
                          const TunnelTimings& timings = TunnelTimings{},
                          std::shared_ptr<WarmRelayBudget> warmRelays = nullptr)
    {
        const std::uint16_t localPort = testing::freeLoopbackPort();
        auto association = std::make_shared<DevicePortAssociation>(DevicePortAssociation::fromDict(
            {{"id", "TEST-" + serial + "-" + remotePort}, {"local_port", std::to_string(localPort)},
             {"remote_port", remotePort}, {"device", deviceRecord(serial)}}));
        auto server = RoutingServer::createWithAssociation(association, m_loops, m_main);
        server->setAppVersion("1.6 (1.16)");
        server->setTimings(timings);
        server->setWarmRelayBudget(std::move(warmRelays));
        server->setTraceSetup(true);
        EXPECT_TRUE(onMain([server] { return server->listen().ok(); }));
        m_servers.push_back(server);
        return localPort;
    }

    std::size_t openChannels(std::size_t server = 0)
    {
        return onMain([this, server] { return m_servers.at(server)->openChannels(); });
    }

    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 10s)
    {
        const auto stopAt = std::chrono::steady_clock::now() + deadline;
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= stopAt) {
                return false;
            }
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    /**
     * Waits until value() has stopped changing: it kept one value for quietFor. That value, or nothing when it
     * still changed at the deadline.
     */
    std::optional<std::int64_t> waitForSteady(const std::function<std::int64_t()>& value,
                                              std::chrono::milliseconds quietFor, std::chrono::milliseconds deadline)
    {
        std::int64_t last = value();
        auto since = std::chrono::steady_clock::now();
        const bool steady = waitFor(
            [&] {
                const std::int64_t now = value();
                if (now != last) {
                    last = now;
                    since = std::chrono::steady_clock::now();
                }
                return std::chrono::steady_clock::now() - since >= quietFor;
            },
            deadline);
        return steady ? std::optional(last) : std::nullopt;
    }

    /**
     * Sends chunks without reading until the client is held back (the socket takes nothing for holdFor) or limit
     * bytes were taken; how many bytes the socket took.
     */
    static std::size_t sendUntilHeldBack(LoopbackClient& client, std::size_t limit, std::chrono::milliseconds holdFor)
    {
        const std::string chunk(kMiB, 'y');
        std::size_t accepted = 0;
        bool woken = false;
        while (accepted < limit) {
            const std::size_t taken = client.sendWithoutWaiting(std::string_view(chunk).substr(0, limit - accepted));
            if (taken == 0 && woken) {
                break; // writable, yet it takes nothing: the connection has failed
            }
            accepted += taken;
            if (accepted >= limit || !client.waitUntilWritable(holdFor)) {
                break;
            }
            woken = true;
        }
        return accepted;
    }

    /** Device bytes and local reads the engine holds now, in the blocks of its pool. */
    std::size_t bytesHeldByTheEngine() { return m_loops.buffers().buffersInUse() * BufferPool::kBufferSize; }

    static constexpr std::size_t kLoops = 2;
    static constexpr auto kDefaultRelayPingInterval = std::chrono::milliseconds(20000);

    IoContextPool m_loops{kLoops};
    boost::asio::strand<boost::asio::io_context::executor_type> m_main;
    AsioMainQueue m_queue;
    ScopedMainQueue m_installation;
    std::thread m_mainThread;
    std::vector<std::shared_ptr<RoutingServer>> m_servers;
};

TEST_F(TunnelTest, AListenerClosedBeforeItListensStaysClosed)
{
    // Two reviews in a row: the first one's listener is closed before its queued listen runs, and must not take
    // the port from the second one's.
    const std::uint16_t localPort = testing::freeLoopbackPort();
    auto association = std::make_shared<DevicePortAssociation>(
        DevicePortAssociation::fromDict({{"local_port", std::to_string(localPort)}, {"remote_port", "22"}}));
    auto early = RoutingServer::createWithAssociation(association, m_loops, m_main);
    auto late = RoutingServer::createWithAssociation(association, m_loops, m_main);
    const auto [earlyListened, lateListened] = onMain([&] {
        early->close();
        return std::pair(early->listen().ok(), late->listen().ok());
    });
    EXPECT_FALSE(earlyListened);
    EXPECT_TRUE(lateListened);
    onMain([&] { late->close(); });
}

TEST_F(TunnelTest, EarlyBytesGoFirstThenBytesFlowBothWays)
{
    auto client = LoopbackClient::connect(forward(kGateway, "22"));
    ASSERT_TRUE(client);
    // Sent before the relay has even answered: they wait in the channel and must come back first.
    ASSERT_TRUE(client->send("early bytes|"));
    EXPECT_EQ(client->receive(12), "early bytes|");
    ASSERT_TRUE(client->send("later"));
    EXPECT_EQ(client->receive(5), "later");
}

TEST_F(TunnelTest, ADeviceThatSpeaksFirstIsHeardWithoutSending)
{
    const auto banner = SandboxEnvironment::sandbox().bannerLine(kGateway, 80);
    ASSERT_TRUE(banner);
    auto client = LoopbackClient::connect(forward(kGateway, "80"));
    ASSERT_TRUE(client);
    EXPECT_EQ(client->receiveLine(), *banner);
    ASSERT_TRUE(client->send("after the banner"));
    EXPECT_EQ(client->receive(16), "after the banner");
}

TEST_F(TunnelTest, EachClientGetsItsOwnChannelAndRelayConnection)
{
    const std::uint16_t port = forward(kGateway, "22");
    const auto before = SandboxEnvironment::sandbox().relayCounters().routesOpened;
    auto first = LoopbackClient::connect(port);
    auto second = LoopbackClient::connect(port);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->send("one"));
    ASSERT_TRUE(second->send("two"));
    EXPECT_EQ(second->receive(3), "two");
    EXPECT_EQ(first->receive(3), "one");
    EXPECT_EQ(SandboxEnvironment::sandbox().relayCounters().routesOpened, before + 2);
    EXPECT_EQ(openChannels(), 2u);
}

bool saysOpenedAhead(const std::string& line)
{
    return line.find("set-up: relay connection opened ahead;") != std::string::npos;
}

TEST_F(TunnelTest, AUsedForwardKeepsRelayConnectionsReadyAndOpensNoDevicePortAhead)
{
    ThreadSafeLog log;
    auto& sandbox = SandboxEnvironment::sandbox();
    const auto before = sandbox.relayCounters();
    const std::uint16_t port = forward(kGateway, "22", TunnelTimings{}, std::make_shared<WarmRelayBudget>());
    // The first client of a quiet forward opens its own relay connection; then the forward keeps some ready.
    auto first = LoopbackClient::connect(port);
    ASSERT_TRUE(first && first->send("one"));
    EXPECT_EQ(first->receive(3), "one");
    EXPECT_TRUE(waitFor([&] {
        return sandbox.relayCounters().connectionsOpened
            == before.connectionsOpened + 1 + static_cast<std::int64_t>(WarmRelayPool::kPerForward);
    }));
    EXPECT_TRUE(waitFor([&] {
        return onMain([this] { return m_servers.front()->readyRelayConnections(); }) == WarmRelayPool::kPerForward;
    }));
    EXPECT_FALSE(log.has(saysOpenedAhead));
    // No device port is opened for them: a device logs, and times out, a port opened for nobody.
    EXPECT_EQ(sandbox.relayCounters().routesOpened, before.routesOpened + 1);

    auto second = LoopbackClient::connect(port);
    ASSERT_TRUE(second && second->send("two"));
    EXPECT_EQ(second->receive(3), "two");
    EXPECT_TRUE(waitFor([&] { return log.has(saysOpenedAhead); }));
    EXPECT_EQ(sandbox.relayCounters().routesOpened, before.routesOpened + 2);
    ASSERT_TRUE(first->send("one again"));
    EXPECT_EQ(first->receive(9), "one again");
}

TEST_F(TunnelTest, ALostRelayConnectionOpenedAheadIsReplacedAndAllCloseOnceTheForwardIsIdle)
{
    auto& sandbox = SandboxEnvironment::sandbox();
    auto budget = std::make_shared<WarmRelayBudget>(1); // fewer places than the forward would fill
    TunnelTimings timings;
    timings.warmRelayIdleLimit = 3s;
    const std::uint16_t port = forward(kGateway, "22", timings, budget);
    const auto before = sandbox.relayCounters();
    auto first = LoopbackClient::connect(port);
    ASSERT_TRUE(first && first->send("one"));
    EXPECT_EQ(first->receive(3), "one");
    ASSERT_TRUE(waitFor([&] { return sandbox.relayCounters().connectionsOpened == before.connectionsOpened + 2; }));
    first.reset();
    EXPECT_TRUE(waitFor([&] { return sandbox.relayCounters().connectionsOpen <= before.connectionsOpen + 1; }));

    // The relay drops every connection, the ready one too: it is replaced, after a short delay.
    sandbox.addFault(sandbox::Fault::relay(sandbox::Fault::Kind::relayDrop, sandbox.relayCounters().connectionsOpen));
    EXPECT_TRUE(waitFor([&] { return sandbox.relayCounters().connectionsOpened == before.connectionsOpened + 3; }));
    EXPECT_EQ(onMain([&] { return budget->used(); }), 1u);

    // Idle for the limit: nothing is left open at the relay, and the places are given back.
    EXPECT_TRUE(waitFor([&] { return sandbox.relayCounters().connectionsOpen == 0; }));
    EXPECT_EQ(onMain([&] { return budget->used(); }), 0u);
    EXPECT_EQ(sandbox.relayCounters().connectionsOpened, before.connectionsOpened + 3);
}

TEST_F(TunnelTest, ARestrictedForwardListensOnLoopbackOnly)
{
    // 127.0.0.2 is loopback too, but only a socket bound to every address takes connections on it: it stands for
    // an address of this machine that other machines of the network reach.
    const auto accepts = [](const char* address, std::uint16_t port) {
        boost::asio::io_context context;
        boost::asio::ip::tcp::socket socket(context);
        boost::system::error_code error;
        socket.connect({boost::asio::ip::make_address(address), port}, error);
        return !error;
    };
    struct Case {
        const char* name;
        Json flag;
        bool everyAddress;
    };
    const Case cases[] = {{"restricted", false, false}, {"no flag", Json(), false}, {"unrestricted", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint16_t localPort = testing::freeLoopbackPort();
        Json record = {{"local_port", std::to_string(localPort)}, {"remote_port", "22"}};
        if (isPresent(c.flag)) {
            record["is_unrestricted"] = c.flag;
        }
        auto server = RoutingServer::createWithAssociation(
            std::make_shared<DevicePortAssociation>(DevicePortAssociation::fromDict(record)), m_loops, m_main);
        m_servers.push_back(server);
        ASSERT_TRUE(onMain([server] { return server->listen().ok(); }));
        EXPECT_TRUE(accepts("127.0.0.1", localPort));
        EXPECT_TRUE(accepts("::1", localPort));
        EXPECT_EQ(accepts("127.0.0.2", localPort), c.everyAddress);
    }
}

TEST_F(TunnelTest, ConnectionsBeyondTheLimitAreRefusedWithALogLine)
{
    ThreadSafeLog log;
    const std::uint16_t port = forward(kGateway, "22");
    onMain([this] { m_servers.back()->setMaxConnections(2); });
    auto first = LoopbackClient::connect(port);
    auto second = LoopbackClient::connect(port);
    ASSERT_TRUE(first && first->send("1") && first->receive(1) == "1");
    ASSERT_TRUE(second && second->send("2") && second->receive(1) == "2");
    auto third = LoopbackClient::connect(port);
    ASSERT_TRUE(third);
    EXPECT_TRUE(third->waitForClose());
    EXPECT_TRUE(log.has([port](const std::string& line) {
        return line.find("] refused a connection on port " + std::to_string(port)) != line.npos;
    }));
    first.reset();
    ASSERT_TRUE(waitFor([this] { return openChannels() == 1; }));
    auto fourth = LoopbackClient::connect(port);
    ASSERT_TRUE(fourth && fourth->send("4"));
    EXPECT_EQ(fourth->receive(1), "4") << "a closed connection makes room for a new one";
}

// Each connection takes two descriptors; the daemon's budget of them holds across its forwards.
TEST_F(TunnelTest, TheDaemonsBudgetOfConnectionsHoldsAcrossItsForwards)
{
    ThreadSafeLog log;
    const std::uint16_t echo = forward(kGateway, "22");
    const std::uint16_t banner = forward(kGateway, "80");
    onMain([this] {
        auto shared = OpenChannelCount::create(m_main, [] {});
        shared->setBudget(2);
        for (const auto& server : m_servers) {
            server->setOpenChannelCount(shared);
        }
    });
    auto first = LoopbackClient::connect(echo);
    ASSERT_TRUE(first && first->send("1") && first->receive(1) == "1");
    auto second = LoopbackClient::connect(banner);
    ASSERT_TRUE(second && second->receive(1));
    auto third = LoopbackClient::connect(banner);
    ASSERT_TRUE(third);
    EXPECT_TRUE(third->waitForClose()) << "the other forward's connection counts too";
    EXPECT_TRUE(log.has([banner](const std::string& line) {
        return line.find("refused a connection on port " + std::to_string(banner) + ": 2 connections are open across "
                         "the daemon") != line.npos;
    }));
    first.reset();
    ASSERT_TRUE(waitFor([this] { return openChannels(0) == 0; }));
    auto fourth = LoopbackClient::connect(banner);
    ASSERT_TRUE(fourth);
    EXPECT_TRUE(fourth->receive(1)) << "a closed connection makes room on any forward";
}

TEST(OpenChannelCountBudget, TwoDescriptorsAConnectionBesideTheReserve)
{
    EXPECT_EQ(OpenChannelCount::budgetForOpenFiles(1024), (1024 - OpenChannelCount::kReservedDescriptors) / 2);
    EXPECT_EQ(OpenChannelCount::budgetForOpenFiles(524288), (524288 - OpenChannelCount::kReservedDescriptors) / 2);
    EXPECT_EQ(OpenChannelCount::budgetForOpenFiles(100), 1u) << "a daemon with few descriptors still serves";
}

TEST_F(TunnelTest, AtTheLimitAConnectionWhoseClientEndedItsDataMakesRoom)
{
    // Clients that connect, get their answer and close leave connections that only wait for the device to fall
    // silent; a burst of them must not lock the forward for new clients (nor for the time they may linger).
    TunnelTimings lingering;
    lingering.halfClosedSilenceLimit = 60s;
    const std::uint16_t port = forward(kGateway, "22", lingering);
    onMain([this] { m_servers.back()->setMaxConnections(2); });
    auto finished = LoopbackClient::connect(port);
    auto active = LoopbackClient::connect(port);
    ASSERT_TRUE(finished && finished->send("1") && finished->receive(1) == "1");
    ASSERT_TRUE(active && active->send("2") && active->receive(1) == "2");
    finished->shutdownSending();

    // Until the daemon has seen the end of data, a new connection is still refused: try until one is served.
    std::optional<LoopbackClient> next;
    EXPECT_TRUE(waitFor([&] {
        next = LoopbackClient::connect(port);
        return next && next->send("3") && next->receive(1, 200ms) == "3";
    }));
    EXPECT_TRUE(finished->waitForClose()) << "the finished connection made room";
    EXPECT_EQ(active->send("4") ? active->receive(1) : std::nullopt, "4") << "the active one was kept";
}

TEST_F(TunnelTest, FreedMemoryIsReleasedOnceTheLastChannelHasClosed)
{
    const std::uint16_t port = forward(kGateway, "22");
    auto releases = std::make_shared<std::atomic<int>>(0);
    auto count = onMain([this, releases] {
        auto created = OpenChannelCount::create(m_main, [releases] { ++*releases; }, 1ms);
        m_servers.back()->setOpenChannelCount(created);
        return created;
    });
    auto first = LoopbackClient::connect(port);
    auto second = LoopbackClient::connect(port);
    ASSERT_TRUE(first && first->send("1") && first->receive(1) == "1");
    ASSERT_TRUE(second && second->send("2") && second->receive(1) == "2");
    first.reset();
    ASSERT_TRUE(waitFor([this] { return openChannels() == 1; }));
    EXPECT_EQ(onMain([count] { return count->open(); }), 1u);
    EXPECT_EQ(*releases, 0) << "a channel is still open";
    second.reset();
    EXPECT_TRUE(waitFor([releases] { return *releases == 1; }));
    EXPECT_EQ(onMain([count] { return count->open(); }), 0u);
}

TEST_F(TunnelTest, ARefusedPortClosesTheLocalConnection)
{
    ThreadSafeLog log;
    SandboxEnvironment::sandbox().addFault(sandbox::Fault::refusingPorts(403));
    auto client = LoopbackClient::connect(forward(kGateway, "22"));
    ASSERT_TRUE(client);
    EXPECT_TRUE(client->waitForClose());
    EXPECT_TRUE(waitFor([this] { return openChannels() == 0; })) << "an ended channel is dropped by its listener";
    EXPECT_TRUE(log.has([](const std::string& line) { return line.rfind("[v:1.6 (1.16)] error: ", 0) == 0; }));
}

TEST_F(TunnelTest, ADeviceWhosePortsAddressLiesOutsideTheServiceGetsNoTokenAndItsConnectionCloses)
{
    ThreadSafeLog log;
    Json device = deviceRecord(kGateway);
    const std::string portsUrl = device["ports_url"];
    const std::string elsewhere = "https://localhost" + portsUrl.substr(portsUrl.find(':', 8)); // the same server
    device["ports_url"] = elsewhere;
    const std::uint16_t localPort = testing::freeLoopbackPort();
    auto server = RoutingServer::createWithAssociation(
        std::make_shared<DevicePortAssociation>(DevicePortAssociation::fromDict(
            {{"local_port", std::to_string(localPort)}, {"remote_port", "22"}, {"device", device}})),
        m_loops, m_main);
    m_servers.push_back(server);
    ASSERT_TRUE(onMain([server] { return server->listen().ok(); }));
    auto client = LoopbackClient::connect(localPort);
    ASSERT_TRUE(client);
    EXPECT_TRUE(client->waitForClose());
    EXPECT_TRUE(log.has([](const std::string& line) { return line.rfind("refused a service call: ", 0) == 0; }));
    for (const auto& request : SandboxEnvironment::sandbox().requests()) {
        const auto host = request.headers.find("host");
        EXPECT_FALSE(host != request.headers.end() && host->second.rfind("localhost", 0) == 0) << request.target;
    }
}

TEST_F(TunnelTest, ATargetThatClosesEndsTheRouteAndTheLocalConnection)
{
    ThreadSafeLog log;
    auto client = LoopbackClient::connect(forward(kGateway, kClosingPort));
    ASSERT_TRUE(client);
    EXPECT_EQ(client->receiveLine(), "bye\n");
    EXPECT_TRUE(client->waitForClose());
    EXPECT_TRUE(log.has([](const std::string& line) { return line == "socket disconnected : Requested close"; }));
}

TEST_F(TunnelTest, ADroppedRelayConnectionEndsTheLocalConnection)
{
    auto client = LoopbackClient::connect(forward(kGateway, "22"));
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->send("x"));
    ASSERT_EQ(client->receive(1), "x");
    SandboxEnvironment::sandbox().addFault(sandbox::Fault::relay(sandbox::Fault::Kind::relayDrop));
    EXPECT_TRUE(client->waitForClose());
}

TEST_F(TunnelTest, ALocalCloseClosesTheRelayConnection)
{
    // A close looks like a half-close to the channel: the relay connection goes once the device, which has
    // answered, has been silent for 1 s.
    const auto opened = SandboxEnvironment::sandbox().relayCounters().connectionsOpened;
    {
        auto client = LoopbackClient::connect(forward(kGateway, "22"));
        ASSERT_TRUE(client);
        ASSERT_TRUE(client->send("bye"));
        ASSERT_EQ(client->receive(3), "bye");
        EXPECT_EQ(SandboxEnvironment::sandbox().relayCounters().connectionsOpened, opened + 1);
    }
    EXPECT_TRUE(waitFor([] { return SandboxEnvironment::sandbox().relayCounters().connectionsOpen == 0; }));
    EXPECT_TRUE(waitFor([this] { return openChannels() == 0; }));
}

TEST_F(TunnelTest, SixtyFourMebibytesArriveIntact)
{
    const std::string sent = patternOf(64 * 1024 * 1024);
    auto client = LoopbackClient::connect(forward(kGateway, "22"));
    ASSERT_TRUE(client);
    std::optional<std::string> received;
    std::thread reader([&] { received = client->receive(sent.size(), 120s); });
    EXPECT_TRUE(client->send(sent, 120s));
    reader.join();
    ASSERT_TRUE(received);
    EXPECT_EQ(sha256Of(*received), sha256Of(sent));
}

TEST_F(TunnelTest, MalformedRelayMessagesAreDroppedAndTheChannelGoesOn)
{
    using Malformed = sandbox::Fault::Malformed;
    auto client = LoopbackClient::connect(forward(kGateway, "22"));
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->send("0"));
    ASSERT_EQ(client->receive(1), "0");
    for (Malformed kind : {Malformed::garbage, Malformed::text, Malformed::unknownType, Malformed::integerType}) {
        SandboxEnvironment::sandbox().addFault(sandbox::Fault::malformedPacket(kind));
        ASSERT_TRUE(client->send("1"));
        EXPECT_EQ(client->receive(1), "1") << static_cast<int>(kind);
    }
}

TEST_F(TunnelTest, AnOversizedRelayMessageEndsOnlyItsChannel)
{
    const std::uint16_t port = forward(kGateway, "22");
    auto first = LoopbackClient::connect(port);
    ASSERT_TRUE(first && first->send("1"));
    ASSERT_EQ(first->receive(1), "1");
    auto second = LoopbackClient::connect(port);
    ASSERT_TRUE(second && second->send("2"));
    ASSERT_EQ(second->receive(1), "2");
    // A relay fault goes to the oldest open relay connection: the first client's.
    SandboxEnvironment::sandbox().addFault(sandbox::Fault::malformedPacket(sandbox::Fault::Malformed::oversized));
    EXPECT_TRUE(first->waitForClose());
    ASSERT_TRUE(second->send("still here"));
    EXPECT_EQ(second->receive(10), "still here");
}

TEST_F(TunnelTest, ASlowLocalReaderHoldsBackAFastDevice)
{
    auto client = LoopbackClient::connect(forward(kLogger, "19")); // the source sends as fast as it may
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->receive(1024)); // the route is up
    const auto sentSoFar = [] { return SandboxEnvironment::sandbox().builtinCounters(kLogger, 19)->bytesSent; };
    // Without reading, the source soon has to stop: what it has sent sits in socket buffers, in the relay and in
    // the engine's read-ahead, which is bounded.
    const auto settled = waitForSteady(sentSoFar, 300ms, 20s);
    ASSERT_TRUE(settled) << "the source never stopped";
    EXPECT_LT(*settled, 32 * std::int64_t{kMiB});
    EXPECT_GE(bytesHeldByTheEngine(), 2 * kMiB) << "the relay is read ahead while the client is backed up";
    EXPECT_LE(bytesHeldByTheEngine(), 8 * kMiB) << "but no further than the read-ahead limit";
    // Once the reader reads again, everything held back arrives and the source goes on.
    EXPECT_TRUE(client->receive(static_cast<std::size_t>(*settled) + kMiB, 60s));
}

TEST_F(TunnelTest, AStalledRelayHoldsBackAFastClient)
{
    auto client = LoopbackClient::connect(forward(kLogger, "9")); // the sink swallows everything
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->send(std::string(1024, 'x')));
    ASSERT_TRUE(waitFor([] { return SandboxEnvironment::sandbox().builtinCounters(kLogger, 9)->bytesReceived >= 1024; }));
    auto& sandbox = SandboxEnvironment::sandbox();
    ASSERT_TRUE(waitFor([&] { return sandbox.relayCounters().connectionsOpen == 1; })); // the fault's target
    sandbox.addFault(sandbox::Fault::relay(sandbox::Fault::Kind::relayStall));
    ASSERT_TRUE(waitFor([&] { return sandbox.relayCounters().connectionsStalled == 1; }));
    // The relay reads nothing more: after the socket buffers and one read on its way, the client must block.
    const std::size_t accepted = sendUntilHeldBack(*client, 64 * kMiB, 1s);
    EXPECT_LT(accepted, 32 * kMiB);
    // Held back, not cut off: the channel and its relay connection are open, and the client's connection too.
    EXPECT_EQ(openChannels(), 1u);
    EXPECT_EQ(sandbox.relayCounters().connectionsStalled, 1);
    EXPECT_FALSE(client->waitForClose(200ms));
}

TEST_F(TunnelTest, BytesSentBeforeTheRouteExistsAreCapped)
{
    // The route opens late: the ports call is answered 3 s late, and so is the one of the set-up's retry.
    SandboxEnvironment::sandbox().addFault(sandbox::Fault::delayed("ports/", 3s, 2));
    auto client = LoopbackClient::connect(forward(kGateway, "22"));
    ASSERT_TRUE(client);
    // Until the route exists the channel holds what it reads (1 MiB at most), then stops reading: the client is
    // held back once the socket buffers between are full too.
    const std::size_t accepted = sendUntilHeldBack(*client, 64 * kMiB, 500ms);
    EXPECT_LT(accepted, 16 * kMiB);
    // Once the route is open, every byte the client got to send reaches the device (and comes back).
    EXPECT_EQ(client->receive(accepted, 30s), std::string(accepted, 'y'));
}

TEST_F(TunnelTest, AHalfClosedUploadIsEchoedInFull)
{
    const std::string sent = patternOf(8 * kMiB);
    auto client = LoopbackClient::connect(forward(kGateway, "22"));
    ASSERT_TRUE(client);
    std::optional<std::string> received;
    std::thread reader([&] { received = client->receive(sent.size(), 60s); });
    const bool allSent = client->send(sent, 60s);
    client->shutdownSending(); // the client's end of data: what it sent is still on its way through the relay
    reader.join();
    ASSERT_TRUE(allSent);
    ASSERT_TRUE(received);
    EXPECT_EQ(sha256Of(*received), sha256Of(sent));
}

TEST_F(TunnelTest, AClientThatEndsItsDataStillGetsTheDevicesLaterAnswer)
{
    // The device owes an answer (10 s to begin), then falls silent (250 ms, and the channel ends). 1.5 s is
    // longer than the silence allowed once a device has answered.
    const std::uint16_t port = forward(kGateway, kSlowAnswerPort);
    for (const std::string delay : {"500", "1500"}) {
        SCOPED_TRACE(delay);
        ThreadSafeLog log;
        auto client = LoopbackClient::connect(port);
        ASSERT_TRUE(client);
        ASSERT_TRUE(client->send("question " + delay + "\n"));
        client->shutdownSending();
        EXPECT_EQ(client->receiveLine(5s), "answer to question " + delay + "\n");
        EXPECT_TRUE(client->waitForClose(10s));
        EXPECT_TRUE(log.has([](const std::string& line) {
            return line
                == "[v:1.6 (1.16)] the device sent nothing for 250 ms after the client's end of data: closing";
        }));
    }
    EXPECT_TRUE(waitFor([this] { return openChannels() == 0; }));
}

TEST_F(TunnelTest, AReaderThatPausesKeepsItsSessionAndGetsEveryByte)
{
    auto& sandbox = SandboxEnvironment::sandbox();
    sandbox.setRelayPingInterval(250ms); // a relay connection that misses a pong is closed after 500 ms
    auto client = LoopbackClient::connect(forward(kGateway, "22"));
    ASSERT_TRUE(client);
    client->limitReceiveBuffer(64 * 1024);
    // The client sends without reading until the echo fills the socket buffers towards it and the engine holds
    // at least 1 MiB for it: from there on, an engine that stopped reading the relay would lose the session.
    const std::string pattern = patternOf(16 * kMiB);
    const auto echoedBefore = sandbox.builtinCounters(kGateway, 22)->bytesSent;
    const auto echoed = [&] { return sandbox.builtinCounters(kGateway, 22)->bytesSent - echoedBefore; };
    std::size_t sent = 0;
    while (bytesHeldByTheEngine() < kMiB && sent < pattern.size()) {
        ASSERT_TRUE(client->send(std::string_view(pattern).substr(sent, 256 * 1024)));
        sent += 256 * 1024;
        ASSERT_TRUE(waitFor([&] { return echoed() >= std::int64_t(sent); })) << "the echo is held back";
    }
    ASSERT_GE(bytesHeldByTheEngine(), kMiB);
    // The client reads nothing while the relay pings six more times; every ping must be answered.
    const auto before = sandbox.relayCounters();
    EXPECT_TRUE(waitFor([&] { return sandbox.relayCounters().pongsReceived >= before.pongsReceived + 6; }, 20s));
    EXPECT_EQ(sandbox.relayCounters().missedPongs, before.missedPongs);
    // Then it reads: the whole echo, intact, and the session goes on.
    const auto received = client->receive(sent, 30s);
    ASSERT_TRUE(received);
    EXPECT_EQ(sha256Of(*received), sha256Of(std::string_view(pattern).substr(0, sent)));
    ASSERT_TRUE(client->send("still there"));
    EXPECT_EQ(client->receive(11), "still there");
}

TEST_F(TunnelTest, ARelayThatAnswersPingsStaysAndASilentOneIsClosedWithItsClient)
{
    ThreadSafeLog log;
    TunnelTimings timings;
    timings.relayQuietBeforePing = 100ms;
    timings.relaySilenceLimit = 400ms;
    auto client = LoopbackClient::connect(forward(kGateway, "22", timings));
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->send("x"));
    ASSERT_EQ(client->receive(1), "x");
    // Quiet for several silence limits: the relay answers the channel's pings, so nothing ends.
    EXPECT_FALSE(client->waitForClose(1500ms));
    ASSERT_TRUE(client->send("y"));
    ASSERT_EQ(client->receive(1), "y");
    // Frozen: nothing comes any more, not even a pong. The channel closes the relay connection and the client.
    auto& sandbox = SandboxEnvironment::sandbox();
    ASSERT_TRUE(waitFor([&] { return sandbox.relayCounters().connectionsOpen == 1; })); // the fault's target
    sandbox.addFault(sandbox::Fault::relay(sandbox::Fault::Kind::relayStall));
    ASSERT_TRUE(waitFor([&] { return sandbox.relayCounters().connectionsStalled == 1; }));
    EXPECT_TRUE(client->waitForClose(5s));
    EXPECT_TRUE(waitFor([this] { return openChannels() == 0; }));
    EXPECT_TRUE(log.has([](const std::string& line) {
        return line.rfind("[v:1.6 (1.16)] socket error : The relay showed no sign of life for ", 0) == 0;
    }));
}

// The relay identities the service got ports calls for, in order.
std::vector<std::string> portsCallIdentities()
{
    std::vector<std::string> identities;
    for (const auto& request : SandboxEnvironment::sandbox().requests()) {
        if (request.method != "POST" || request.target.find("/ports/") == std::string::npos) {
            continue;
        }
        const Json body = Json::parse(request.body, nullptr, false);
        identities.push_back(body.is_object() ? body.value("m2m_identity", std::string()) : std::string());
    }
    return identities;
}

TEST_F(TunnelTest, AfterANetworkChangeTheNextClientIsServedOnNewConnectionsAndTheDeadOnesAreLetGo)
{
    auto& sandbox = SandboxEnvironment::sandbox();
    http::Client::shared().setKeptConnectionIdleLimit(1s);
    TunnelTimings timings;
    timings.relayQuietBeforePing = 300ms;
    timings.relaySilenceLimit = 1s;
    const std::uint16_t port = forward(kGateway, "22", timings, std::make_shared<WarmRelayBudget>());
    for (int change = 0; change < 2; ++change) {
        // A forward in use: a kept connection to the service, relay connections kept ready, one client open.
        auto before = LoopbackClient::connect(port);
        ASSERT_TRUE(before && before->send("before"));
        ASSERT_EQ(before->receive(6), "before");
        ASSERT_TRUE(waitFor([&] { return sandbox.relayCounters().connectionsOpen >= 3; }));
        // The network changes: every open connection stops answering, none is closed.
        ASSERT_GE(sandbox.freezeOpenConnections(), 4u);
        // The next client is served, on new connections, within a few usual set-up times.
        const auto changedAt = std::chrono::steady_clock::now();
        auto after = LoopbackClient::connect(port);
        ASSERT_TRUE(after && after->send("after the change"));
        EXPECT_EQ(after->receive(16, 5s), "after the change") << "change " << change;
        EXPECT_LT(std::chrono::steady_clock::now() - changedAt, 3s);
        // The client of a frozen relay connection is let go with it; nothing frozen is held.
        EXPECT_TRUE(before->waitForClose(5s));
        EXPECT_TRUE(waitFor([&] { return sandbox.frozenConnectionsHeld() == 0; }, 10s))
            << sandbox.frozenConnectionsHeld() << " frozen connections still held, change " << change;
    }
    // A ports call that may have reached the service is never repeated for the same relay connection.
    const auto identities = portsCallIdentities();
    std::set<std::string> distinct(identities.begin(), identities.end());
    EXPECT_EQ(distinct.size(), identities.size());
}

} // namespace
} // namespace vantrel
