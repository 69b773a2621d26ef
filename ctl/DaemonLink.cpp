/*
 * Talks to the daemon over the message channel by sending commands and then waiting on counters
 * that the channel's observers increase. Each request notes a counter before sending, then runs
 * the main queue through CtlContext::runUntil until the counter rises or the patience runs out. A
 * stored change is confirmed by reading the stored file again after each settings-changed notice.
 * The observers are registered in the constructor and hold the Heard record through a shared_ptr,
 * so they stay valid if the link goes away.
 */
#include "ctl/DaemonLink.h"

#include "core/messaging/VantrelDaemonUtils.h"
#include "core/store/SecureStorage.h"

#include <fmt/format.h>

namespace vantrel::ctl {

DaemonLink::DaemonLink(CtlContext& context)
    : m_context(context)
    , m_heard(std::make_shared<Heard>())
{
    auto heard = m_heard;
    VantrelDaemonUtils::addObserverForPingAsDaemon([heard] { ++heard->pongs; }, false);
    VantrelDaemonUtils::addObserverForSettingsChangedAsDaemon([heard] { ++heard->settingsChanged; }, false);
    VantrelDaemonUtils::addObserverForCommandAsDaemon(
        [heard](const std::optional<std::string>& text, const platform::SignalSender&) {
            // An absent text parses as the empty string. A status answer counts only with code
            // kProvideStatus and text data, and statusText keeps only the latest.
            const IPCCommand command = IPCCommand::fromString(text.value_or(""));
            const auto data = textOf(command.data);
            if (isPresent(command.code) && integerValueOf(command.code) == IPCCommand::kProvideStatus && data) {
                ++heard->statusAnswers;
                heard->statusText = *data;
            }
            // Refusals go to the sender alone: one that arrives here is ours.
            if (auto reason = command.refusalReasonFor(IPCCommand::kSetData)) {
                heard->forwardsRefusal = std::move(reason);
            }
        },
        false);
}

bool DaemonLink::answersPing(std::chrono::milliseconds patience)
{
    // Comparing against the count taken before sending means a pong heard earlier cannot end this
    // wait.
    const int before = m_heard->pongs;
    VantrelDaemonUtils::sendPingAsDaemon(false);
    return m_context.runUntil([&] { return m_heard->pongs > before; }, patience);
}

std::optional<Json> DaemonLink::status(std::chrono::milliseconds patience)
{
    const int before = m_heard->statusAnswers;
    IPCCommand request;
    request.code = IPCCommand::kProvideStatus;
    VantrelDaemonUtils::sendCommandAsDaemon(false, request);
    if (!m_context.runUntil([&] { return m_heard->statusAnswers > before; }, patience)) {
        return std::nullopt;
    }
    // A status text that is not JSON, or is JSON but not an object, is treated as no answer.
    auto document = parseJson(m_heard->statusText);
    if (!document || !document->is_object()) {
        return std::nullopt;
    }
    return document;
}

Result<void> DaemonLink::storeForwards(const std::string& forwardsText)
{
    IPCCommand command;
    command.code = IPCCommand::kSetData;
    command.data = forwardsText;
    const int before = m_heard->settingsChanged;
    // Clearing the previous refusal means only a refusal that arrives after this send can end the
    // wait early.
    m_heard->forwardsRefusal.reset();
    VantrelDaemonUtils::sendCommandAsDaemon(false, command);
    // Another program's change may be announced in between: only the stored text tells that ours is in place.
    int checked = before;
    // The predicate reads the stored text only after a new notice, so each notice costs one file
    // read, and a refusal ends the wait at once.
    const Result<void> stored = awaitStored(
        [&] {
            if (m_heard->forwardsRefusal) {
                return true;
            }
            if (m_heard->settingsChanged == checked) {
                return false;
            }
            checked = m_heard->settingsChanged;
            return m_context.storage().getDataString() == forwardsText;
        },
        "forwards");
    // A refusal is checked after the wait and takes precedence over the wait's result, giving an
    // error with code 2.
    if (m_heard->forwardsRefusal) {
        return Error{"vantrel.ctl.refused", 2, "VantrelDaemon refused the change: " + *m_heard->forwardsRefusal,
                     nullptr};
    }
    return stored;
}

Result<void> DaemonLink::awaitSettingsStored(const std::string& settingsText)
{
    int checked = -1; // the change may have been announced before this call
    // Because checked starts at -1 and no counter is ever -1, the first evaluation reads the
    // settings file at once instead of waiting for another notice.
    return awaitStored(
        [&] {
            if (m_heard->settingsChanged == checked) {
                return false;
            }
            checked = m_heard->settingsChanged;
            return m_context.storage().getConfigString() == settingsText;
        },
        "settings");
}

Result<void> DaemonLink::awaitStored(const std::function<bool()>& stored, const char* what)
{
    // The wait always uses kAnswerTimeout, and the error message gives that limit in seconds, for
    // example "within 5 seconds".
    if (m_context.runUntil(stored, kAnswerTimeout)) {
        return {};
    }
    return Error{"vantrel.ctl.daemon", 1,
                 fmt::format("VantrelDaemon did not store the {} within {} seconds; is it running?", what,
                             kAnswerTimeout.count()),
                 nullptr};
}

} // namespace vantrel::ctl
