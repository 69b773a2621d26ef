// The service client against the sandbox in this process: profile calls one after another over one kept-alive
// HTTPS connection, as the daemon's 5-second refresh and the status panel make them. Reports calls per second and
// the latency of each call (p50, p99); the first call, which also opens the TLS connection, is timed apart.
// Also usage events recorded while 1,000 wait in the queue for a collector that fails: how long the recording
// call and each main-queue task hold the main thread, and the same while the 1,000 are finally uploaded.

#include "bench/TaskTimingQueue.h"

#include "core/analytics/AnalyticsClient.h"
#include "core/analytics/ShellKeenTracker.h"
#include "core/base/Deployment.h"
#include "core/dispatch/AsioMainQueue.h"
#include "core/service/HttpClient.h"
#include "core/service/ShellRESTAPI.h"
#include "core/store/ShellUserDefaults.h"

#include "platform/ProgramInfo.h"
#include "sandbox/Sandbox.h"
#include "tests/support/TempDirectory.h"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <vector>

namespace vantrel {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kCallTimeout = std::chrono::seconds(10);

/** The service, the main queue and the folders the client writes to, for the whole run. */
struct ServiceSetup {
    testing::TempDirectory folder;
    std::unique_ptr<sandbox::Sandbox> service;
    boost::asio::io_context context;
    AsioMainQueue queue {context.get_executor()};
    std::string token;
};

/** One profile call, run to its completion on the main queue; its latency in microseconds. */
double timedProfileCall(ServiceSetup& setup)
{
    bool done = false;
    bool failed = false;
    const auto start = Clock::now();
    ShellRESTAPI::sharedAPI().getProfileWithToken(setup.token, [&](GenericRESTResponse<RESTShellUser> answer) {
        failed = answer.error.has_value();
        done = true;
    });
    while (!done) {
        if (Clock::now() - start > kCallTimeout) {
            throw std::runtime_error("a profile call took longer than 10 s");
        }
        setup.context.restart();
        setup.context.run_one_for(std::chrono::milliseconds(50));
    }
    if (failed) {
        throw std::runtime_error("a profile call failed");
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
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

void profileCallsOnOneConnection(benchmark::State& state, ServiceSetup& setup)
{
    const double firstCall = timedProfileCall(setup);
    const std::size_t openedBefore = http::Client::shared().connectionsOpened();
    std::vector<double> latencies;
    for (auto _ : state) {
        try {
            latencies.push_back(timedProfileCall(setup));
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["p50_us"] = percentile(latencies, 0.50);
    state.counters["p99_us"] = percentile(latencies, 0.99);
    state.counters["first_call_us"] = firstCall;
    // 0 when every timed call went over the connection the first call opened.
    state.counters["connections_opened"] =
        static_cast<double>(http::Client::shared().connectionsOpened() - openedBefore);
}

/** Runs the main queue until done() holds; false when 30 s pass first. */
bool runUntil(ServiceSetup& setup, const std::function<bool()>& done)
{
    const auto giveUpAt = Clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (Clock::now() > giveUpAt) {
            return false;
        }
        setup.context.restart();
        setup.context.run_one_for(std::chrono::milliseconds(10));
    }
    return true;
}

void recordEventsWithAThousandQueued(benchmark::State& state, ServiceSetup& setup)
{
    bench::TaskTimingQueue timing(setup.context);
    MainQueue::install(&timing);
    setup.service->addFault(sandbox::Fault::answer("events", 503, Json(), {})); // the collector fails throughout
    AnalyticsClient client(setup.folder.path() / "analytics.jsonl", setup.service->analyticsUrl(),
                           http::Client::shared());
    const RESTShellUser user = RESTShellUser::createFromDict({{"email", "ann@corvane.test"}});
    ShellUserDefaults::sharedInstance().setRESTShellUser(user);
    ShellKeenTracker tracker(client, ShellUserDefaults::sharedInstance());
    tracker.setVersionString("1.6 (1.16)");
    tracker.initializeWithProjectId(deployment::kAnalyticsProjectId, deployment::kAnalyticsWriteKey,
                                    deployment::kAnalyticsReadKey);
    for (std::size_t i = 0; i < AnalyticsClient::kMaxQueuedEvents; ++i) {
        client.addEvent("clickstream", {{"event_type", "macos_page_opened"}, {"page", "ForwardsPage"}, {"n", i}});
    }
    (void)client.queuedEvents(); // all of them on disk before the measurement starts

    std::vector<double> calls;
    for (auto _ : state) {
        const auto start = Clock::now();
        const double cpuStart = bench::TaskTimingQueue::threadCpuMilliseconds();
        tracker.trackPageViewForPage("EditForwardsPage");
        calls.push_back(bench::TaskTimingQueue::millisecondsSince(start) * 1000);
        timing.record(calls.back() / 1000, bench::TaskTimingQueue::threadCpuMilliseconds() - cpuStart);
        setup.context.restart();
        setup.context.poll(); // what the event loop would run between two clicks
    }
    const std::size_t queued = client.queuedEvents()["clickstream"].size();
    const double longestWhileRecording = timing.longest();
    const double longestCpuWhileRecording = timing.longestCpu();

    // The collector is back: the queued events go out in one upload (at the retry of the failed one).
    bench::TaskTimingQueue uploadTiming(setup.context);
    MainQueue::install(&uploadTiming);
    setup.service->clearFaults();
    bool uploaded = false;
    if (!runUntil(setup, [&] {
            if (!uploaded) {
                client.upload([&uploaded] { uploaded = true; });
            }
            return uploaded && client.queuedEvents().empty();
        })) {
        state.SkipWithError("the queued events were not uploaded within 30 s");
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["queued"] = static_cast<double>(queued);
    state.counters["record_call_p50_us"] = percentile(calls, 0.50);
    state.counters["record_call_p99_us"] = percentile(calls, 0.99);
    state.counters["longest_main_task_ms"] = longestWhileRecording;
    state.counters["longest_main_task_cpu_ms"] = longestCpuWhileRecording;
    state.counters["longest_main_task_in_upload_ms"] = uploadTiming.longest();
    state.counters["longest_main_task_in_upload_cpu_ms"] = uploadTiming.longestCpu();
    state.counters["main_tasks_in_upload"] = static_cast<double>(uploadTiming.count());
    MainQueue::install(&setup.queue);
}

} // namespace
} // namespace vantrel

int main(int argc, char** argv)
{
    using namespace vantrel;
    platform::setCurrentProgram({"com.corvane.ServiceBench", "1.6", "1.16"});
    // Static like the shared clients, which may still hand results to the main queue while the process ends.
    static ServiceSetup setup;
    sandbox::SandboxOptions options;
    options.directory = setup.folder.path() / "sandbox";
    auto started = sandbox::Sandbox::start(std::move(options));
    if (!started) {
        std::cerr << "bench_service: the sandbox did not start: " << started.error().text() << "\n";
        return 1;
    }
    setup.service = std::move(started).value();
    // The shared clients read these when first used, below.
    for (const auto& [name, value] : setup.service->environment()) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    ::setenv("VANTREL_CACHE_DIR", (setup.folder.path() / "cache").c_str(), 1);
    ::setenv("VANTREL_CONFIG_DIR", (setup.folder.path() / "config").c_str(), 1);
    ::setenv("VANTREL_DOCUMENTS_DIR", (setup.folder.path() / "documents").c_str(), 1);
    setup.token = setup.service->fixture().accounts.front().token;
    MainQueue::install(&setup.queue);
    benchmark::RegisterBenchmark("profileCallsOnOneConnection",
                                 [](benchmark::State& state) { profileCallsOnOneConnection(state, setup); })
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("recordEventsWithAThousandQueued",
                                 [](benchmark::State& state) { recordEventsWithAThousandQueued(state, setup); })
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(2000);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
