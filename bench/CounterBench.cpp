// What counting costs the forwarding path: two listeners of the tunnel engine in this process forward to the same
// device ports through the sandbox's relay (started in this process too), one counting into a ForwardActivity as
// the daemon's listeners do, one counting nothing. Each iteration moves 32 MiB each way through both, alternating
// which goes first: device to client from a "builtin:source" port, client to device into a "builtin:sink" port
// (done once the sink has counted every byte). Reports the median MiB/s of each and their ratio (counted over
// uncounted: 1 is no cost).

#include "ShellCore/ForwardActivity.h"
#include "ShellCore/IoContextPool.h"
#include "ShellCore/RoutingServer.h"

#include "core/dispatch/AsioMainQueue.h"
#include "core/service/ShellRESTAPI.h"
#include "core/store/ShellUserDefaults.h"

#include "platform/ProgramInfo.h"
#include "sandbox/Sandbox.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/TempDirectory.h"

#include <benchmark/benchmark.h>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <stdexcept>
#include <thread>

namespace vantrel {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kDevice = "CRV-SANDBOX-0002"; // 9: sink, 19: source
constexpr std::size_t kTransferBytes = 32 * 1024 * 1024;
constexpr std::size_t kChunk = 256 * 1024;

/** The engine as the daemon runs it (two loops, the main queue a strand of the first) and the sandbox. */
struct EngineSetup {
    testing::TempDirectory folder;
    std::unique_ptr<sandbox::Sandbox> service;
    IoContextPool loops{2};
    boost::asio::strand<boost::asio::io_context::executor_type> main{boost::asio::make_strand(loops.mainContext())};
    AsioMainQueue queue{main};
    std::thread mainThread;

    template <class Function>
    auto onMain(Function function) -> decltype(function())
    {
        std::packaged_task<decltype(function())()> task(std::move(function));
        auto result = task.get_future();
        boost::asio::post(main, [&task] { task(); });
        return result.get();
    }
};

/** The two forwards of one device port: counted and uncounted. */
struct PortPair {
    std::uint16_t counted = 0;
    std::uint16_t uncounted = 0;
};

Json deviceRecord(EngineSetup& setup)
{
    std::promise<Json> devices;
    setup.onMain([&devices] {
        ShellRESTAPI::sharedAPI().getDevices([&devices](GenericRESTResponse<Json> response) {
            devices.set_value(response.result.value_or(Json::array()));
        });
    });
    for (const Json& device : devices.get_future().get()) {
        if (device["serial"] == kDevice) {
            return device;
        }
    }
    throw std::runtime_error("the sandbox has no device " + std::string(kDevice));
}

std::uint16_t listen(EngineSetup& setup, const Json& device, const std::string& remotePort,
                     std::shared_ptr<ForwardActivity> activity)
{
    const std::uint16_t localPort = testing::freeLoopbackPort();
    auto association = std::make_shared<DevicePortAssociation>(DevicePortAssociation::fromDict(
        {{"id", "BENCH-" + remotePort}, {"local_port", std::to_string(localPort)}, {"remote_port", remotePort},
         {"device", device}}));
    auto server = RoutingServer::createWithAssociation(association, setup.loops, setup.main);
    server->setActivity(std::move(activity));
    if (!setup.onMain([server] { return server->listen().ok(); })) {
        throw std::runtime_error("a bench listener could not listen");
    }
    // Kept for the whole run: the servers end with the process.
    static std::vector<std::shared_ptr<RoutingServer>> servers;
    servers.push_back(std::move(server));
    return localPort;
}

double mibPerSecond(std::size_t bytes, Clock::duration took)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0) / std::chrono::duration<double>(took).count();
}

/** Reads kTransferBytes from a source port through the forward; MiB/s. */
double download(std::uint16_t port)
{
    auto client = testing::LoopbackClient::connect(port);
    const auto start = Clock::now();
    for (std::size_t received = 0; client && received < kTransferBytes; received += kChunk) {
        if (!client->receive(kChunk, std::chrono::seconds(30))) {
            throw std::runtime_error("a download stalled");
        }
    }
    return mibPerSecond(kTransferBytes, Clock::now() - start);
}

/** Sends kTransferBytes into a sink port through the forward, until the sink has them all; MiB/s. */
double upload(EngineSetup& setup, std::uint16_t port)
{
    const std::string chunk(kChunk, 'u');
    const auto before = setup.service->builtinCounters(kDevice, 9).value_or(sandbox::BuiltinCounters{}).bytesReceived;
    auto client = testing::LoopbackClient::connect(port);
    const auto start = Clock::now();
    for (std::size_t sent = 0; client && sent < kTransferBytes; sent += kChunk) {
        if (!client->send(chunk, std::chrono::seconds(30))) {
            throw std::runtime_error("an upload stalled");
        }
    }
    const auto giveUpAt = Clock::now() + std::chrono::seconds(30);
    while (setup.service->builtinCounters(kDevice, 9).value_or(sandbox::BuiltinCounters{}).bytesReceived - before
           < static_cast<std::int64_t>(kTransferBytes)) {
        if (Clock::now() > giveUpAt) {
            throw std::runtime_error("the sink did not get every byte");
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return mibPerSecond(kTransferBytes, Clock::now() - start);
}

double median(std::vector<double> samples)
{
    if (samples.empty()) {
        return 0;
    }
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2), samples.end());
    return samples[samples.size() / 2];
}

void countedAgainstUncounted(benchmark::State& state, EngineSetup& setup, PortPair source, PortPair sink)
{
    std::vector<double> countedDown, uncountedDown, countedUp, uncountedUp;
    // Connections go to the engine's two loops in turn. The order counted/uncounted, uncounted/counted (then the
    // reverse in the next iteration) gives each kind both loops equally often, and the first place in turn.
    bool countedFirst = true;
    for (auto _ : state) {
        try {
            if (countedFirst) {
                countedDown.push_back(download(source.counted));
                uncountedDown.push_back(download(source.uncounted));
                uncountedUp.push_back(upload(setup, sink.uncounted));
                countedUp.push_back(upload(setup, sink.counted));
            } else {
                uncountedDown.push_back(download(source.uncounted));
                countedDown.push_back(download(source.counted));
                countedUp.push_back(upload(setup, sink.counted));
                uncountedUp.push_back(upload(setup, sink.uncounted));
            }
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return;
        }
        countedFirst = !countedFirst;
    }
    state.counters["down_counted_MiBps"] = median(countedDown);
    state.counters["down_uncounted_MiBps"] = median(uncountedDown);
    state.counters["down_ratio"] = median(countedDown) / median(uncountedDown);
    state.counters["up_counted_MiBps"] = median(countedUp);
    state.counters["up_uncounted_MiBps"] = median(uncountedUp);
    state.counters["up_ratio"] = median(countedUp) / median(uncountedUp);
}

} // namespace
} // namespace vantrel

int main(int argc, char** argv)
{
    using namespace vantrel;
    platform::setCurrentProgram({"com.corvane.CounterBench", "1.6", "1.16"});
    // Static: the engine's loops and the shared clients may still hand work to each other while the process ends.
    static EngineSetup setup;
    sandbox::SandboxOptions options;
    options.directory = setup.folder.path() / "sandbox";
    auto started = sandbox::Sandbox::start(std::move(options));
    if (!started) {
        std::cerr << "bench_counters: the sandbox did not start: " << started.error().text() << "\n";
        return 1;
    }
    setup.service = std::move(started).value();
    for (const auto& [name, value] : setup.service->environment()) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    ::setenv("VANTREL_CACHE_DIR", (setup.folder.path() / "cache").c_str(), 1);
    ::setenv("VANTREL_CONFIG_DIR", (setup.folder.path() / "config").c_str(), 1);
    ::setenv("VANTREL_ANALYTICS", "off", 1);
    MainQueue::install(&setup.queue);
    setup.loops.startThreads();
    setup.mainThread = std::thread([] { setup.loops.runMain(); });
    setup.mainThread.detach();
    const std::string token = setup.service->fixture().accounts.front().token;
    setup.onMain([&token] { ShellUserDefaults::sharedInstance().setAuthToken(token, false); });

    const Json device = deviceRecord(setup);
    const PortPair source{listen(setup, device, "19", std::make_shared<ForwardActivity>()),
                          listen(setup, device, "19", nullptr)};
    const PortPair sink{listen(setup, device, "9", std::make_shared<ForwardActivity>()),
                        listen(setup, device, "9", nullptr)};
    benchmark::RegisterBenchmark("countedAgainstUncounted32MiB",
                                 [source, sink](benchmark::State& state) {
                                     countedAgainstUncounted(state, setup, source, sink);
                                 })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::_Exit(0); // the engine's threads run on; nothing of them needs an orderly end here
}
