/*
 * Turns app activity into events for an AnalyticsClient; each tracked event is queued and followed
 * at once by an upload request. Handled events first get members from the overridable user and
 * company fill methods. Counters and page timers build up in summaryMap, with timer start times in
 * sessionStartTimeDict. A flush sends them as one session_summary event and clears both maps.
 * Times come from the injected clock, in milliseconds.
 */
#include "core/analytics/KeenTracker.h"

#include "platform/ProgramInfo.h"
#include "platform/SystemIdentity.h"

#include <chrono>
#include <fmt/format.h>

namespace vantrel {

KeenTracker::KeenTracker(AnalyticsClient& client, Clock clock)
    : m_client(client)
    , m_clock(std::move(clock))
{
}

double KeenTracker::systemClock()
{
    using namespace std::chrono;
    // Milliseconds since the epoch as a double, keeping fractions of a millisecond.
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

void KeenTracker::initializeWithProjectId(const std::string& projectId, const std::string& writeKey,
                                          const std::string& readKey)
{
    if (initialized) {
        return;
    }
    // Set before configuring, so a second call, even with other keys, changes nothing.
    initialized = true;
    summaryMap.clear();
    sessionStartTimeDict.clear();
    m_client.configure(projectId, writeKey, readKey);
    Json properties = Json::object();
    // The global properties are computed once here; later calls to setCustomClient or
    // setVersionString do not reach the client.
    fillDictWithGlobalProperties(properties);
    m_client.setGlobalProperties(std::move(properties));
}

bool KeenTracker::trackRawEventForName(const std::string& collection, const Json& data, Completion completion)
{
    if (collection.empty() || !data.is_object() || data.empty()) {
        return false;
    }
    m_client.addEvent(collection, data);
    m_client.upload(std::move(completion));
    return true;
}

bool KeenTracker::trackHandledEventForName(const std::string& collection, Json data, Completion completion)
{
    // Only null is refused here; other non-objects are filled and then refused by
    // trackRawEventForName.
    if (data.is_null()) {
        return false;
    }
    fillDataWithCommonElements(data);
    return trackRawEventForName(collection, data, std::move(completion));
}

void KeenTracker::trackPageViewForPage(const std::string& page)
{
    if (!page.empty()) {
        trackHandledEventForName("clickstream", {{"event_type", "macos_page_opened"}, {"page", page}});
    }
}

void KeenTracker::incrementSummaryNumericValueForKey(const std::string& key)
{
    ++summaryMap[key];
}

void KeenTracker::ensureTimer(const std::string& timerKey)
{
    // try_emplace leaves an existing timer untouched; a new one starts now with 0 ms accumulated.
    sessionStartTimeDict.try_emplace(timerKey, m_clock());
    summaryMap.try_emplace(timerKey, 0);
}

void KeenTracker::sessionPageViewUnPause(const std::string& timerKey)
{
    ensureTimer(timerKey);
    sessionStartTimeDict[timerKey] = m_clock();
}

void KeenTracker::sessionPageViewPause(const std::string& timerKey)
{
    ensureTimer(timerKey);
    // Adds the milliseconds since the last unpause, truncated: a start of 1000.0 and a now of
    // 3500.7 add 2500. Pausing a timer never started adds 0, because ensureTimer has just set its
    // start to now.
    summaryMap[timerKey] += static_cast<std::int64_t>(m_clock() - sessionStartTimeDict[timerKey]);
}

void KeenTracker::updateAndFlushKeenSummaryMapWithCompletionHandler(Completion completion)
{
    Json summary = Json::object();
    for (const auto& [key, value] : summaryMap) {
        // Counters and timer totals share the map, so both become members of the one summary
        // event.
        summary[key] = value;
    }
    trackHandledEventForName("session_summary", std::move(summary), std::move(completion));
    summaryMap.clear();
    sessionStartTimeDict.clear();
}

void KeenTracker::fillDictWithGlobalProperties(Json& dictionary) const
{
    const auto [major, minor] = platform::operatingSystemMajorMinor();
    // Defaults to "macOS" unless setCustomClient gave another name.
    dictionary["client"] = customClient.value_or("macOS");
    dictionary["app_version"] = getAppVersion();
    // Major 14 and minor 2 give "14.2".
    dictionary["os_version"] = fmt::format("{}.{}", major, minor);
}

void KeenTracker::fillDataWithCommonElements(Json& data) const
{
    fillDataWithUser(data);
    fillDataWithCompany(data);
}

std::string KeenTracker::getAppVersion() const
{
    const platform::ProgramInfo& program = platform::currentProgram();
    return fmt::format("{} ({})", program.shortVersion, program.build);
}

} // namespace vantrel
