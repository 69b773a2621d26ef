#pragma once

#include "ShellCore/ForwardActivity.h"

#include "core/base/JsonValue.h"

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vantrel {

/**
 * The live state of every forward the daemon serves, keyed by the forward's key in the forwards file: whether it
 * listens (and where), or why not, and what it has carried (ForwardActivity, kept across reviews so the counts
 * run from the daemon's start), with the rate each way over the last few seconds. Its document answers the
 * "provide status" command; README ("Live status") gives the shape.
 *
 * Runs on the daemon's main queue: every call must be made there.
 */
class ForwardStatusBoard {
public:
    using Clock = std::chrono::steady_clock;

    /** The rates are the bytes of the last kRateWindow, from samples taken every kSampleInterval. */
    static constexpr std::chrono::seconds kSampleInterval{1};
    static constexpr std::chrono::seconds kRateWindow{3};
    /**
     * An outage of the service or the relay is shown until it ends (the peer answers again) or nothing has failed
     * for this long: a forward nobody uses learns of the relay's return only through its next connection.
     */
    static constexpr std::chrono::seconds kOutageShownFor{60};

    /** The forward's counters, made on first use. */
    std::shared_ptr<ForwardActivity> activityOf(const std::string& key);

    void setStarting(const std::string& key);
    void setListening(const std::string& key, std::vector<std::string> addresses);
    void setFailed(const std::string& key, std::string reason);
    void setNotAllowed(const std::string& key, std::string reason);
    void setNoDevice(const std::string& key);
    /** The forwards stopped because the account may not forward their remote port. */
    std::set<std::string> keysNotAllowed() const;

    /** The daemon's own call to the service (the profile refresh) was answered, or found no service. */
    void noteService(bool reachable);

    /** Forgets every forward whose key is not in keys (removed from the forwards file). */
    void retainOnly(const std::set<std::string>& keys);
    /** Forgets every forward: nobody is signed in. */
    void clear() { m_entries.clear(); }

    /** Notes every forward's byte counts at now, for the rates. */
    void sample(Clock::time_point now);

    /** {"<key>": {"state": ..., "open_connections": ..., ...}, ...} as of now. */
    Json document(Clock::time_point now) const;

private:
    struct Sample {
        Clock::time_point at;
        std::uint64_t toDevice;
        std::uint64_t toClient;
    };
    struct Entry {
        std::string state = "starting";
        std::string reason;                 ///< why it does not listen (failed, not allowed, no device)
        std::vector<std::string> addresses; ///< where it listens
        std::shared_ptr<ForwardActivity> activity = std::make_shared<ForwardActivity>();
        std::deque<Sample> samples; ///< oldest first, none older than kRateWindow before the newest
    };

    Entry& entryOf(const std::string& key) { return m_entries[key]; }
    static Json entryDocument(const Entry& entry, Clock::time_point now);

    std::map<std::string, Entry> m_entries;
};

} // namespace vantrel
