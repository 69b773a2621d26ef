/*
 * Keeps track of changes sent to the daemon until they are confirmed, and implements the link over
 * the message bus. BusDaemonLink subscribes once to pongs, settings-changed notices and commands,
 * and calls whichever listeners are set when each arrives. sendAndConfirm records a PendingStore
 * and schedules a timeout. settingsChangedHeard answers the stores that isStored now confirms,
 * refusalHeard answers the oldest waiting store of the refused code, and the timeout answers
 * whatever is left. Each store's done is emptied as it is answered, so it runs at most once.
 */
#include "app/shell/DaemonLink.h"

#include "core/dispatch/MainQueue.h"
#include "core/messaging/VantrelDaemonUtils.h"

#include <algorithm>
#include <utility>

namespace vantrel::app {
namespace {

class BusDaemonLink final : public DaemonLink {
public:
    BusDaemonLink()
    {
        // Bus subscriptions last as long as the process; they call whichever listeners are set at the time.
        VantrelDaemonUtils::addObserverForPingAsDaemon([this] { notify(m_onPong); }, false);
        VantrelDaemonUtils::addObserverForSettingsChangedAsDaemon(
            [this] {
                // Waiting changes are answered before the listeners hear the notice.
                settingsChangedHeard();
                notify(m_onSettingsChanged);
                notify(m_forwardsOnSettingsChanged);
            },
            false);
        VantrelDaemonUtils::addObserverForCommandAsDaemon(
            [this](const std::optional<std::string>& text, const platform::SignalSender&) {
                // A command with no text is parsed from an empty string.
                const IPCCommand command = IPCCommand::fromString(text.value_or(""));
                // Refusals go to the sender alone: one that arrives here answers a change of ours.
                for (const std::int64_t change : {IPCCommand::kSetData, IPCCommand::kSetSettings}) {
                    if (const auto reason = command.refusalReasonFor(change)) {
                        refusalHeard(change, *reason);
                        return;
                    }
                }
                const auto data = textOf(command.data);
                // Only status answers that carry text data reach the forwards listener; every
                // other command is ignored here.
                if (data && m_onStatus && integerValueOf(command.code) == IPCCommand::kProvideStatus) {
                    m_onStatus(*data);
                }
            },
            false);
    }

    void ping() override { VantrelDaemonUtils::sendPingAsDaemon(false); }
    void sendCommand(const IPCCommand& command) override { VantrelDaemonUtils::sendCommandAsDaemon(false, command); }

    void sendSettingsChanged() override { VantrelDaemonUtils::sendSettingsChangedAsDaemon(false); }

    void requestStatus() override
    {
        IPCCommand request;
        request.code = IPCCommand::kProvideStatus;
        VantrelDaemonUtils::sendCommandAsDaemon(false, request);
    }

    void listenForForwards(Listener onSettingsChanged, StatusListener onStatus) override
    {
        m_forwardsOnSettingsChanged = std::move(onSettingsChanged);
        m_onStatus = std::move(onStatus);
    }

    void listen(Listener onPong, Listener onSettingsChanged) override
    {
        m_onPong = std::move(onPong);
        m_onSettingsChanged = std::move(onSettingsChanged);
    }

private:
    static void notify(const Listener& listener)
    {
        if (listener) {
            listener();
        }
    }

    Listener m_onPong;            // main queue only
    Listener m_onSettingsChanged; // main queue only
    Listener m_forwardsOnSettingsChanged; // main queue only
    StatusListener m_onStatus;            // main queue only
};

} // namespace

void DaemonLink::sendAndConfirm(const IPCCommand& command, std::function<bool()> isStored, StoreAnswer done)
{
    // Drops the stores already answered (done empty); unanswered ones stay in sending order.
    std::erase_if(m_pendingStores, [](const std::shared_ptr<PendingStore>& store) { return !store->done; });
    auto pending = std::make_shared<PendingStore>(
        PendingStore{integerValueOf(command.code), std::move(isStored), std::move(done)});
    m_pendingStores.push_back(pending);
    sendCommand(command);
    // The timeout holds only a weak pointer, so it keeps no store alive. For example, a change
    // confirmed after 2 seconds is answered as stored, and the 5-second timeout then finds done
    // empty and does nothing.
    MainQueue::shared().postAfter(kStoreTimeout, [weak = std::weak_ptr<PendingStore>(pending)] {
        if (const std::shared_ptr<PendingStore> unanswered = weak.lock(); unanswered && unanswered->done) {
            // done is emptied before it is called, so no later path can call it again; the default
            // outcome, neither stored nor refused, means the time ran out.
            std::exchange(unanswered->done, {})(StoreOutcome{});
        }
    });
}

void DaemonLink::settingsChangedHeard()
{
    // An answer may send the next change: it goes to the list after this round.
    const std::vector<std::shared_ptr<PendingStore>> pending = std::exchange(m_pendingStores, {});
    for (const std::shared_ptr<PendingStore>& store : pending) {
        // isStored is asked only of unanswered stores; one whose change is not in the file yet
        // waits for a later notice or its timeout.
        if (store->done && store->isStored()) {
            std::exchange(store->done, {})(StoreOutcome{.stored = true, .refusal = std::nullopt});
        }
    }
    // Stores still unanswered go back into the list; the ones answered in this round drop out
    // here.
    for (const std::shared_ptr<PendingStore>& store : pending) {
        if (store->done) {
            m_pendingStores.push_back(store);
        }
    }
}

void DaemonLink::refusalHeard(std::int64_t refusedCode, const std::string& reason)
{
    // The daemon takes commands in the order they were sent, so its refusal is of the oldest change waiting.
    const auto waiting =
        std::find_if(m_pendingStores.begin(), m_pendingStores.end(), [refusedCode](const auto& store) {
            // Answered stores are skipped, so a second refusal of the same code goes to the next
            // change waiting.
            return store->done && store->code == refusedCode;
        });
    if (waiting != m_pendingStores.end()) {
        std::exchange((*waiting)->done, {})(StoreOutcome{.refusal = reason});
    }
}

std::unique_ptr<DaemonLink> DaemonLink::overMessageBus()
{
    return std::make_unique<BusDaemonLink>();
}

} // namespace vantrel::app
