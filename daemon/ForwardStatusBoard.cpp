/*
 * Keeps the live state of each forward and turns it into the status document. Each forward's Entry
 * is made on first use with the state "starting" and a fresh ForwardActivity, which the listeners
 * and connections fill with their counts. The setters change only the state, the reason and the
 * addresses, so the counts survive a change of state. sample() must be called about once per
 * kSampleInterval so that document() can compute rates from the oldest sample still kept.
 */
#include "daemon/ForwardStatusBoard.h"

#include "core/forwards/OutageText.h"

#include <fmt/chrono.h>

#include <algorithm>

namespace vantrel {
namespace {

std::string utcText(std::chrono::system_clock::time_point at)
{
    // The time is cut to whole seconds before formatting, so the text carries no fraction and ends
    // in a literal Z.
    return fmt::format("{:%Y-%m-%dT%H:%M:%S}Z", std::chrono::floor<std::chrono::seconds>(at));
}

// Bytes per second from the oldest sample to the current count. A span shorter than one sampling interval (just
// after the start) counts as one interval, so a first burst does not read as an absurd rate.
std::uint64_t rateSince(std::uint64_t oldCount, std::uint64_t count, std::chrono::steady_clock::duration span)
{
    const double seconds = std::max(std::chrono::duration<double>(span).count(),
                                    std::chrono::duration<double>(ForwardStatusBoard::kSampleInterval).count());
    // The unsigned difference below would wrap around if the count were lower than the sample's,
    // so the rate reads 0 instead.
    if (count < oldCount) {
        return 0;
    }
    // For example, 3000 bytes at the oldest sample 3 s ago and 9000 now give 6000 / 3 = 2000 B/s,
    // while 500 bytes over 0.2 s are divided by the one-second floor and give 500 B/s.
    return static_cast<std::uint64_t>(static_cast<double>(count - oldCount) / seconds);
}

} // namespace

std::shared_ptr<ForwardActivity> ForwardStatusBoard::activityOf(const std::string& key)
{
    // Going through entryOf means asking for an unknown key creates its entry, so a listener gets
    // counters before any state is set.
    return entryOf(key).activity;
}

void ForwardStatusBoard::setStarting(const std::string& key)
{
    Entry& entry = entryOf(key);
    entry.state = "starting";
    entry.reason.clear();
    entry.addresses.clear();
}

void ForwardStatusBoard::setListening(const std::string& key, std::vector<std::string> addresses)
{
    Entry& entry = entryOf(key);
    entry.state = "listening";
    entry.reason.clear();
    entry.addresses = std::move(addresses);
}

void ForwardStatusBoard::setFailed(const std::string& key, std::string reason)
{
    Entry& entry = entryOf(key);
    entry.state = "failed";
    entry.reason = std::move(reason);
    entry.addresses.clear();
}

void ForwardStatusBoard::setNotAllowed(const std::string& key, std::string reason)
{
    Entry& entry = entryOf(key);
    entry.state = "not allowed";
    entry.reason = std::move(reason);
    entry.addresses.clear();
}

std::set<std::string> ForwardStatusBoard::keysNotAllowed() const
{
    std::set<std::string> keys;
    for (const auto& [key, entry] : m_entries) {
        if (entry.state == "not allowed") {
            keys.insert(key);
        }
    }
    return keys;
}

void ForwardStatusBoard::setNoDevice(const std::string& key)
{
    Entry& entry = entryOf(key);
    entry.state = "no device";
    entry.reason = "the forward names no device";
    entry.addresses.clear();
}

void ForwardStatusBoard::retainOnly(const std::set<std::string>& keys)
{
    // Dropping an entry also drops the board's share of its ForwardActivity, so a forward added
    // again under the same key starts counting from zero.
    std::erase_if(m_entries, [&](const auto& entry) { return !keys.contains(entry.first); });
}

void ForwardStatusBoard::sample(Clock::time_point now)
{
    for (auto& [key, entry] : m_entries) {
        entry.samples.push_back({now, entry.activity->bytesToDevice(), entry.activity->bytesToClient()});
        // With samples at 0, 1, 2, 3 and 4 s, the one at 0 s is 4 s old and goes, while the one at
        // 1 s is exactly 3 s old and stays. At least one sample is always kept, so after a long
        // pause the window runs from that older sample.
        while (entry.samples.size() > 1 && now - entry.samples.front().at > kRateWindow) {
            entry.samples.pop_front();
        }
    }
}

Json ForwardStatusBoard::document(Clock::time_point now) const
{
    Json forwards = Json::object();
    for (const auto& [key, entry] : m_entries) {
        forwards[key] = entryDocument(entry, now);
    }
    return forwards;
}

Json ForwardStatusBoard::entryDocument(const Entry& entry, Clock::time_point now)
{
    const ForwardActivity& activity = *entry.activity;
    const std::uint64_t toDevice = activity.bytesToDevice();
    const std::uint64_t toClient = activity.bytesToClient();
    Json document = {
        {"state", entry.state},
        {"addresses", entry.addresses},
        {"open_connections", activity.openConnections()},
        {"connections", activity.acceptedConnections()},
        {"bytes_to_device", toDevice},
        {"bytes_from_device", toClient},
        {"rate_to_device", 0},
        {"rate_from_device", 0},
    };
    if (!entry.reason.empty()) {
        document["reason"] = entry.reason;
    }
    // With no sample yet, the rates keep their zero from the initializer above.
    if (!entry.samples.empty()) {
        const Sample& oldest = entry.samples.front();
        document["rate_to_device"] = rateSince(oldest.toDevice, toDevice, now - oldest.at);
        document["rate_from_device"] = rateSince(oldest.toClient, toClient, now - oldest.at);
    }
    if (const auto error = activity.lastError()) {
        document["last_error"] = {{"text", error->text}, {"at", utcText(error->at)}};
    }
    const auto wallNow = std::chrono::system_clock::now();
    // The service and the relay are each reported under their own key, and only while a failure
    // has been seen within kOutageShownFor of wall time.
    for (const auto& [peer, member] : {std::pair{Peer::service, kServiceUnreachableSince},
                                       std::pair{Peer::relay, kRelayUnreachableSince}}) {
        const auto outage = activity.outage(peer);
        if (outage && wallNow - outage->last < kOutageShownFor) {
            document[member] = utcText(outage->since);
        }
    }
    return document;
}

void ForwardStatusBoard::noteService(bool reachable)
{
    for (auto& [key, entry] : m_entries) {
        // The daemon's own refresh stands for every forward, so each forward's activity hears of
        // the service's reachability.
        entry.activity->noteReachability(Peer::service, reachable);
    }
}

} // namespace vantrel
