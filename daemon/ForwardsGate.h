#pragma once

#include "core/base/JsonValue.h"

#include "platform/SenderAuthority.h"
#include "platform/SignalBus.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {

/**
 * The forwards table the daemon runs, and who may replace it. A change that a member of the group may make alone
 * (see whyChangeNeedsAdmin) is accepted at once; any other only from root, or from a sender that polkit authorizes
 * for the action that guards the forwards, asked about that sender's own bus connection (the sender's agent may
 * ask for an admin's password). The clients ask first, so that the user sees the prompt where they act; this is
 * where it is enforced.
 *
 * The accepted table is also kept in the daemon's own folder: an edit of the shared file made while the daemon did
 * not run is not mistaken for an accepted change. Runs on the main queue.
 */
class ForwardsGate {
public:
    /** Receives nothing when the change is accepted, else the reason it is not, a text for the user. */
    using Decision = std::function<void(const std::optional<std::string>& refusal)>;

    /** A gate that keeps its copy in acceptedCopy and asks authority about senders. */
    ForwardsGate(std::filesystem::path acceptedCopy, std::unique_ptr<platform::SenderAuthority> authority);

    /**
     * At start: the table last accepted, from the daemon's copy; where there is none yet (a first start), stored
     * is taken as accepted.
     */
    void load(const Json& stored);
    const Json& accepted() const { return m_accepted; }
    /** Makes table the accepted one and keeps a copy. */
    void accept(const Json& table);

    /**
     * Decides whether sender may replace the accepted table with proposed. decide runs at once when nobody need be
     * asked, else later on the main queue, once polkit has answered (which may take as long as a password prompt).
     */
    void decide(const Json& proposed, const platform::SignalSender& sender, Decision decide);

private:
    std::filesystem::path m_acceptedCopy;
    std::unique_ptr<platform::SenderAuthority> m_authority;
    Json m_accepted = Json::object();
};

} // namespace vantrel
