/*
 * Wraps one bus connection opened on first use. Every send goes through post or emitTo on one
 * object path, with an interface chosen by the addressee, and every observer goes through observe
 * with the same naming. Send methods invert their flag, so a daemon posts to the application's
 * interface, while observers use it as given, so a daemon listens on its own. Observer handlers
 * never call the callback directly; they hand it to MainQueue::postIfInstalled, copying the text
 * and sender into the posted closure. When the bus cannot be reached, sends and subscriptions do
 * nothing.
 */
#include "core/messaging/VantrelDaemonUtils.h"

#include "core/base/Deployment.h"
#include "core/dispatch/MainQueue.h"

#include <memory>

namespace vantrel {
namespace {

constexpr const char* kObjectPath = "/com/corvane/Vantrel";
constexpr const char* kPing = "Ping";
constexpr const char* kSettingsChanged = "SettingsChanged";
constexpr const char* kCommand = "Command";

// The bus connection of the process, opened on first use; nothing when the bus cannot be reached.
platform::SignalBus* sharedBus()
{
    // A function-local static is initialised once, on the first call; a failed connect is kept as
    // null and is never retried.
    static const std::unique_ptr<platform::SignalBus> bus = platform::SignalBus::connect(deployment::busAddress());
    return bus.get();
}

std::string interfaceFor(bool addressedToDaemon)
{
    // The interface depends only on the addressee, while the message name is the signal member;
    // notificationName joins the two with a dot.
    return std::string(deployment::kNotificationPrefix) + (addressedToDaemon ? "VantrelDaemon" : "Vantrel");
}

void post(bool addressedToDaemon, const char* message, const std::optional<std::string>& argument)
{
    if (platform::SignalBus* bus = sharedBus()) {
        bus->emit(kObjectPath, interfaceFor(addressedToDaemon), message, argument);
    }
}

void observe(bool addressedToDaemon, const char* message, bool wantSenderUid, platform::SignalBus::Handler handler)
{
    if (platform::SignalBus* bus = sharedBus()) {
        bus->subscribe(kObjectPath, interfaceFor(addressedToDaemon), message, wantSenderUid, std::move(handler));
    }
}

} // namespace

std::string VantrelDaemonUtils::notificationName(bool addressedToDaemon, const char* message)
{
    return interfaceFor(addressedToDaemon) + "." + message;
}

void VantrelDaemonUtils::sendPingAsDaemon(bool asDaemon)
{
    // Negated because a daemon's ping goes to the application, and anyone else's goes to the
    // daemon.
    post(!asDaemon, kPing, std::nullopt);
}

void VantrelDaemonUtils::sendSettingsChangedAsDaemon(bool asDaemon)
{
    post(!asDaemon, kSettingsChanged, std::nullopt);
}

void VantrelDaemonUtils::sendCommandAsDaemon(bool asDaemon, const IPCCommand& command)
{
    // When serialize fails, the signal still goes out, carrying no argument, and observers receive
    // no text.
    post(!asDaemon, kCommand, command.serialize());
}

void VantrelDaemonUtils::answerCommandAsDaemon(const std::string& asker, const IPCCommand& command)
{
    if (platform::SignalBus* bus = sharedBus()) {
        // Always sent on the application's interface, whoever asks, and delivered only to the
        // asker's connection.
        bus->emitTo(asker, kObjectPath, interfaceFor(false), kCommand, command.serialize());
    }
}

void VantrelDaemonUtils::addObserverForPingAsDaemon(Callback callback, bool asDaemon)
{
    observe(asDaemon, kPing, false, [callback = std::move(callback)](const auto&, const auto&) {
        // The signal's text and sender are ignored here; the callback is copied into each posted
        // task.
        MainQueue::postIfInstalled(callback);
    });
}

void VantrelDaemonUtils::addObserverForSettingsChangedAsDaemon(Callback callback, bool asDaemon)
{
    observe(asDaemon, kSettingsChanged, false, [callback = std::move(callback)](const auto&, const auto&) {
        MainQueue::postIfInstalled(callback);
    });
}

void VantrelDaemonUtils::addObserverForSettingsChangedWithSender(SenderCallback callback, bool asDaemon)
{
    observe(asDaemon, kSettingsChanged, true,
            [callback = std::move(callback)](const auto&, const platform::SignalSender& sender) {
                // The sender is captured by value, so it stays valid until the posted task runs.
                MainQueue::postIfInstalled([callback, sender] { callback(sender); });
            });
}

void VantrelDaemonUtils::addObserverForCommandAsDaemon(CommandCallback callback, bool asDaemon)
{
    // Unlike the ping observer and the plain settings-changed observer, commands always ask for
    // the sender.
    observe(asDaemon, kCommand, true,
            [callback = std::move(callback)](const std::optional<std::string>& text,
                                             const platform::SignalSender& sender) {
                MainQueue::postIfInstalled([callback, text, sender] { callback(text, sender); });
            });
}

} // namespace vantrel
