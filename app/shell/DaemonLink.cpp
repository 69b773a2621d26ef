#include "app/shell/DaemonLink.h"

#include "core/messaging/VantrelDaemonUtils.h"

namespace vantrel::app {
namespace {

class BusDaemonLink final : public DaemonLink {
public:
    BusDaemonLink()
    {
        // Bus subscriptions last as long as the process; they call whichever listeners are set at the time.
        VantrelDaemonUtils::addObserverForPingAsDaemon([this] { notify(m_onPong); }, false);
        VantrelDaemonUtils::addObserverForSettingsChangedAsDaemon([this] { notify(m_onSettingsChanged); }, false);
    }

    void ping() override { VantrelDaemonUtils::sendPingAsDaemon(false); }
    void sendCommand(const IPCCommand& command) override { VantrelDaemonUtils::sendCommandAsDaemon(false, command); }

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
};

} // namespace

std::unique_ptr<DaemonLink> DaemonLink::overMessageBus()
{
    return std::make_unique<BusDaemonLink>();
}

} // namespace vantrel::app
