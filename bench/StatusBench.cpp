// The daemon's live status under load: VantrelDaemon (the real program, on the message bus named by
// VANTREL_BUS_ADDRESS) serves 100 forwards through the sandbox started in this process, with 1,000 forwarded
// connections open (10 per forward, each with its route set up by an echoed byte). Each iteration sends "provide
// status" (command 102) and waits for the answer: the round trip a status request costs, p50 and p99.
// Run it on a private bus: tests/support/with-private-bus build/bench/bench_status

#include "core/dispatch/AsioMainQueue.h"
#include "core/messaging/VantrelDaemonUtils.h"
#include "core/store/SecureStorage.h"

#include "platform/ProcessLimits.h"
#include "platform/ProgramInfo.h"
#include "sandbox/Sandbox.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FakeAuthority.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/TempDirectory.h"

#include <benchmark/benchmark.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>

namespace vantrel {
namespace {

using Clock = std::chrono::steady_clock;

// kForwards multiplied by kConnectionsPerForward gives the 1,000 connections that setUp opens;
// each forward gets its own local port.
constexpr std::size_t kForwards = 100;
constexpr std::size_t kConnectionsPerForward = 10;
// Bounds each wait in runUntil; the message in statusRoundTrip says "10 s" in its own text, so
// keep the two in step.
constexpr auto kAnswerTimeout = std::chrono::seconds(10);

/** The sandbox, the daemon, the open connections and this process's main queue, for the whole run. */
struct StatusSetup {
    testing::TempDirectory folder;
    std::unique_ptr<sandbox::Sandbox> service;
    std::unique_ptr<testing::ChildProcess> daemon;
    std::vector<testing::LoopbackClient> clients;
    boost::asio::io_context context;
    // The work guard keeps the context from running out of work, so run_one_for waits out its
    // slice instead of returning at once when nothing is queued. It must be declared after
    // context, which it uses.
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{context.get_executor()};
    AsioMainQueue queue{context.get_executor()};
    // statusRoundTrip matches an answer to its request by comparing this count with its value
    // before the send, not by the answer's content.
    int answers = 0;
    std::string lastAnswer;
};

// Pumps the main io_context one handler at a time until done returns true, giving up with false
// after kAnswerTimeout. done is checked before each slice of at most 10 ms, so the timeout is
// overshot by about one slice plus one handler.
bool runUntil(StatusSetup& setup, const std::function<bool()>& done)
{
    const auto giveUpAt = Clock::now() + kAnswerTimeout;
    while (!done()) {
        if (Clock::now() > giveUpAt) {
            return false;
        }
        // Clears any stopped state, so the next run_one_for processes handlers instead of
        // returning at once.
        setup.context.restart();
        setup.context.run_one_for(std::chrono::milliseconds(10));
    }
    return true;
}

double percentile(std::vector<double> samples, double share)
{
    if (samples.empty()) {
        return 0;
    }
    const auto at = static_cast<std::ptrdiff_t>(share * static_cast<double>(samples.size() - 1));
    std::nth_element(samples.begin(), samples.begin() + at, samples.end());
    return samples[static_cast<std::size_t>(at)];
}

/** Stores a signed-in demo user and kForwards forwards to the gateway's echo port; their local ports. */
std::vector<std::uint16_t> storeForwards(StatusSetup& setup)
{
    // The storage uses the same cache folder and Tessmark path that setUp later passes to the
    // daemon, so the daemon finds these settings and forwards when it starts.
    SecureStorage storage(setup.folder.path() / "cache", setup.folder.path() / "Tessmark",
                          std::make_unique<testing::FakeAuthority>());
    const auto& account = setup.service->fixture().accounts.front();
    SettingsMessage settings;
    settings.stnAuthToken = account.token;
    settings.stnUser = RESTShellUser::createFromDict({{"email", account.email}});
    (void)storage.setConfig(settings);
    const std::string serial = "CRV-SANDBOX-0001";
    const std::string ports = setup.service->serviceUrl() + "devices/" + serial + "/ports/";
    Json forwards = Json::object();
    std::vector<std::uint16_t> localPorts;
    for (std::size_t i = 0; i < kForwards; ++i) {
        const std::uint16_t port = testing::freeLoopbackPort();
        const std::string key = "F-" + std::to_string(i);
        // Each key also serves as the forward's id; every forward points port 22 of the same
        // device serial at its own local port, which is kept as a string.
        forwards[key] = {{"id", key},
                         {"local_port", std::to_string(port)},
                         {"remote_port", "22"},
                         {"device", {{"serial", serial}, {"ports_url", ports}}}};
        localPorts.push_back(port);
    }
    (void)storage.setData(forwards);
    return localPorts;
}

// Sums open_connections over the top-level object members of a status answer. Unparsable text
// counts as an empty object, non-objects are skipped, and a missing field counts as 0. Example:
// {"F-0":{"open_connections":10},"n":1} gives 10.
std::uint64_t openConnectionsIn(const std::string& answer)
{
    std::uint64_t open = 0;
    const Json document = parseJson(answer).value_or(Json::object());
    for (const auto& [key, forward] : document.items()) {
        if (forward.is_object()) {
            open += forward.value("open_connections", std::uint64_t{0});
        }
    }
    return open;
}

void statusRoundTrip(benchmark::State& state, StatusSetup& setup)
{
    std::vector<double> latencies;
    IPCCommand request;
    request.code = IPCCommand::kProvideStatus;
    for (auto _ : state) {
        const int before = setup.answers;
        // The timed span covers everything from the send until the observer in main has counted
        // the answer on this thread.
        const auto start = Clock::now();
        VantrelDaemonUtils::sendCommandAsDaemon(false, request);
        if (!runUntil(setup, [&] { return setup.answers > before; })) {
            // Returning here leaves the counters unset for this run.
            state.SkipWithError("the daemon did not answer within 10 s");
            return;
        }
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["p50_us"] = percentile(latencies, 0.50);
    state.counters["p99_us"] = percentile(latencies, 0.99);
    // These two counters describe only the last answer, which shows the daemon's view of the 1,000
    // connections.
    state.counters["answer_bytes"] = static_cast<double>(setup.lastAnswer.size());
    state.counters["open_connections"] = static_cast<double>(openConnectionsIn(setup.lastAnswer));
}

// The order matters. The sandbox's environment is exported before the forwards are stored and the
// daemon started. The forwards are stored before the daemon starts, so it serves them from the
// start. The connections are opened only once the daemon runs.
bool setUp(StatusSetup& setup)
{
    sandbox::SandboxOptions options;
    options.directory = setup.folder.path() / "sandbox";
    auto started = sandbox::Sandbox::start(std::move(options));
    if (!started) {
        std::cerr << "bench_status: the sandbox did not start: " << started.error().text() << "\n";
        return false;
    }
    setup.service = std::move(started).value();
    for (const auto& [name, value] : setup.service->environment()) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    ::setenv("VANTREL_ANALYTICS", "off", 1);
    const std::vector<std::uint16_t> ports = storeForwards(setup);
    setup.daemon = std::make_unique<testing::ChildProcess>(
        VANTREL_DAEMON_PROGRAM, std::vector<std::string>{},
        std::vector<std::string>{"VANTREL_CACHE_DIR=" + (setup.folder.path() / "cache").string(),
                                 "VANTREL_CONFIG_DIR=" + (setup.folder.path() / "config").string(),
                                 "VANTREL_FINALIZER_PATH=" + (setup.folder.path() / "Tessmark").string()});
    for (const std::uint16_t port : ports) {
        for (std::size_t i = 0; i < kConnectionsPerForward; ++i) {
            auto client = testing::LoopbackClient::connect(port);
            // Waiting for the echoed byte confirms each route reaches the sandbox before timing
            // begins; any failure makes main return 1.
            if (!client || !client->send("x") || client->receive(1) != "x") {
                std::cerr << "bench_status: a forwarded connection did not echo\n";
                return false;
            }
            // The clients are kept in setup so that every connection stays open through all the
            // iterations.
            setup.clients.push_back(std::move(*client));
        }
    }
    return true;
}

} // namespace
} // namespace vantrel

int main(int argc, char** argv)
{
    using namespace vantrel;
    platform::setCurrentProgram({"com.corvane.StatusBench", "1.6", "1.16"});
    (void)platform::raiseOpenFileLimit(); // 1,000 clients here, and the sandbox's side of each of them
    // Static like the shared bus client, which may still hand a signal to the main queue while the process ends.
    static StatusSetup setup;
    // The queue is installed before the observer is added, so signals land on setup.queue, which
    // runUntil pumps.
    MainQueue::install(&setup.queue);
    VantrelDaemonUtils::addObserverForCommandAsDaemon(
        [](const std::optional<std::string>& text, const platform::SignalSender&) {
            const IPCCommand answer = IPCCommand::fromString(text.value_or(""));
            // Only answers whose code is kProvideStatus are counted; any other signal is ignored.
            if (isPresent(answer.code) && integerValueOf(answer.code) == IPCCommand::kProvideStatus) {
                setup.lastAnswer = textOf(answer.data).value_or("");
                ++setup.answers;
            }
        },
        false);
    if (!setUp(setup)) {
        return 1;
    }
    benchmark::RegisterBenchmark("statusRoundTrip100Forwards1000Connections",
                                 [](benchmark::State& state) { statusRoundTrip(state, setup); })
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(500);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The clients are closed before the daemon is terminated.
    setup.clients.clear();
    setup.daemon->terminate();
    return 0;
}
