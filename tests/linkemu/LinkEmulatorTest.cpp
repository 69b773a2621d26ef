// vantrel-linkemu between a client and a server of the test: its delay each way and its rate, as medians over
// many samples after a warm-up, so that a busy machine (late wake-ups of the emulator) does not decide the result.

#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackClient.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vantrel {
namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;
using testing::ChildProcess;
using testing::LoopbackClient;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

/** A client connected to a server of the test through the emulator started with the given options. */
class EmulatedPath {
public:
    explicit EmulatedPath(std::vector<std::string> options)
        : m_acceptor(m_context, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0))
        , m_server(m_context)
    {
        const std::uint16_t port = testing::freeLoopbackPort();
        options.insert(
            options.end(),
            {"--target", std::to_string(m_acceptor.local_endpoint().port()), "--listen", std::to_string(port)});
        m_emulator = std::make_unique<ChildProcess>(VANTREL_LINKEMU_PROGRAM, options);
        if (!m_emulator->waitForLine("{\"port\": " + std::to_string(port) + "}", std::chrono::seconds(10))) {
            ADD_FAILURE() << "the emulator did not start: " << m_emulator->standardError();
            return;
        }
        m_connecting = Clock::now();
        m_client = LoopbackClient::connect(port);
        if (m_client) {
            m_acceptor.accept(m_server);
        }
    }

    bool ready() const { return m_client && m_server.is_open(); }
    LoopbackClient& client() { return *m_client; }
    asio::ip::tcp::socket& server() { return m_server; }
    /** When the client started to connect. */
    Clock::time_point connecting() const { return m_connecting; }

private:
    asio::io_context m_context;
    asio::ip::tcp::acceptor m_acceptor;
    asio::ip::tcp::socket m_server;
    std::unique_ptr<ChildProcess> m_emulator;
    std::optional<LoopbackClient> m_client;
    Clock::time_point m_connecting;
};

struct OneWayTimes {
    std::vector<double> towardsServer; ///< ms from the client's send to the server's read
    std::vector<double> towardsClient; ///< ms from the server's send to the client's read
};

/** One byte there and back, count times, each leg timed on its own (both ends are in this process). */
OneWayTimes pingPong(LoopbackClient& client, asio::ip::tcp::socket& server, int count)
{
    OneWayTimes times;
    char byte = 'x';
    for (int i = 0; i < count; ++i) {
        const auto sent = Clock::now();
        if (!client.send("x")) {
            break;
        }
        asio::read(server, asio::buffer(&byte, 1));
        const auto arrived = Clock::now();
        asio::write(server, asio::buffer(&byte, 1));
        if (!client.receive(1)) {
            break;
        }
        times.towardsServer.push_back(Milliseconds(arrived - sent).count());
        times.towardsClient.push_back(Milliseconds(Clock::now() - arrived).count());
    }
    return times;
}

TEST(LinkEmulator, DelayOf20MsAddsTwentyMsEachWayAndFortyToTheRoundTrip)
{
    // What loopback itself takes, to be subtracted.
    EmulatedPath direct({"--delay-ms", "0"});
    ASSERT_TRUE(direct.ready());
    pingPong(direct.client(), direct.server(), 20);
    const OneWayTimes base = pingPong(direct.client(), direct.server(), 50);

    EmulatedPath delayed({"--delay-ms", "20"});
    ASSERT_TRUE(delayed.ready());
    pingPong(delayed.client(), delayed.server(), 5); // the handshake's round trip goes with the first bytes
    const OneWayTimes times = pingPong(delayed.client(), delayed.server(), 41);
    ASSERT_EQ(times.towardsServer.size(), 41U);

    const double up = median(times.towardsServer) - median(base.towardsServer);
    const double down = median(times.towardsClient) - median(base.towardsClient);
    EXPECT_NEAR(up, 20.0, 2.0);
    EXPECT_NEAR(down, 20.0, 2.0);
    // Never early: a byte that came before its time would mean the delay is not a floor.
    EXPECT_GE(*std::min_element(times.towardsServer.begin(), times.towardsServer.end()), 20.0);
    EXPECT_GE(*std::min_element(times.towardsClient.begin(), times.towardsClient.end()), 20.0);
}

TEST(LinkEmulator, FirstBytesOfAConnectionPayForItsHandshake)
{
    // Bytes sent right after the connect leave once the SYN-ACK would be back (one round trip), then cross (half
    // of one): they arrive a round trip and a half after the connect began, as on a real path.
    EmulatedPath path({"--delay-ms", "30"});
    ASSERT_TRUE(path.ready());
    ASSERT_TRUE(path.client().send("x"));
    char byte = 0;
    asio::read(path.server(), asio::buffer(&byte, 1));
    const double arrived = Milliseconds(Clock::now() - path.connecting()).count();
    EXPECT_GE(arrived, 90.0);
    EXPECT_LT(arrived, 110.0);
}

struct RateCase {
    const char* name;
    bool fromClient;
};

class LinkEmulatorRate : public ::testing::TestWithParam<RateCase> { };

TEST_P(LinkEmulatorRate, HoldsTheRateWithinFivePercent)
{
    constexpr double kMegabits = 8; // 1,000,000 bytes per second
    constexpr std::size_t kStep = 128 * 1024;
    constexpr std::size_t kSteps = 20;
    EmulatedPath path({"--rate-mbit", std::to_string(kMegabits)});
    ASSERT_TRUE(path.ready());

    // When each 128 KiB step has arrived, where it arrives. The sender runs beside: the path takes its bytes only
    // as fast as the rate lets its queue drain.
    std::vector<Clock::time_point> arrived;
    const std::string payload(kStep * kSteps, 'p');
    if (GetParam().fromClient) {
        std::thread sender([&path, &payload] { path.client().send(payload, std::chrono::seconds(30)); });
        std::vector<char> buffer(kStep);
        for (std::size_t step = 0; step < kSteps; ++step) {
            asio::read(path.server(), asio::buffer(buffer));
            arrived.push_back(Clock::now());
        }
        sender.join();
    } else {
        std::thread sender([&path, &payload] { asio::write(path.server(), asio::buffer(payload)); });
        for (std::size_t step = 0; step < kSteps && path.client().receive(kStep, std::chrono::seconds(30)); ++step) {
            arrived.push_back(Clock::now());
        }
        sender.join();
        ASSERT_EQ(arrived.size(), kSteps);
    }
    // Rates over spans of eight steps, the first four left out (the bucket starts full); the median, so that
    // one late wake-up (of the emulator or of this test) spoils two spans at most.
    constexpr std::size_t kSpan = 8;
    std::vector<double> rates;
    for (std::size_t from = 4; from + kSpan < kSteps; ++from) {
        const double seconds = std::chrono::duration<double>(arrived[from + kSpan] - arrived[from]).count();
        rates.push_back(static_cast<double>(kSpan * kStep) / seconds);
    }
    const double rate = median(rates);
    EXPECT_NEAR(rate / (kMegabits * 1e6 / 8), 1.0, 0.05) << rate << " bytes/s";
}

INSTANTIATE_TEST_SUITE_P(EachDirection, LinkEmulatorRate,
                         ::testing::Values(RateCase {"TowardsTheServer", true}, RateCase {"TowardsTheClient", false}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace vantrel
