/*
 * Wraps an sdbus-c++ connection as a SignalBus whose event loop runs on a thread of its own.
 * Emitting and subscribing happen on the caller's thread under one mutex, while signal handlers
 * run on the loop thread. Each subscription is kept as a match rule plus its handler. When the
 * loop ends with a bus error, the same thread opens a new connection, drops the old connection's
 * per-path emitter objects and registers every subscription again. connect opens the first
 * connection before the object exists, so an unreachable bus yields nullptr and no thread is
 * started.
 */
#include "platform/SignalBus.h"

#include "platform/Log.h"

#include <sdbus-c++/sdbus-c++.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace vantrel::platform {
namespace {

// Pause before each reconnection attempt; the wait is cut short as soon as the bus is being
// closed.
constexpr auto kReconnectDelay = std::chrono::seconds(1);

// Builds the D-Bus match rule for one signal; for example "/a", "x.y" and "Z" give
// type='signal',path='/a',interface='x.y',member='Z'.
std::string matchRule(const std::string& path, const std::string& interface, const std::string& member)
{
    return fmt::format("type='signal',path='{}',interface='{}',member='{}'", path, interface, member);
}

std::unique_ptr<sdbus::IConnection> openConnection(const std::optional<std::string>& address)
{
    // With an address the connection goes to that bus, opened as a session bus; without one it
    // goes to the system bus. Reconnection calls this again with the same address, so it reaches
    // the same bus.
    return address ? sdbus::createSessionBusConnectionWithAddress(*address) : sdbus::createSystemBusConnection();
}

/**
 * A connection with its own event-loop thread. When the bus drops the connection (the bus restarted, say), it
 * logs it, connects again and subscribes again, so the program keeps its messaging instead of ending.
 */
class SdbusSignalBus final : public SignalBus {
public:
    SdbusSignalBus(std::optional<std::string> address, std::unique_ptr<sdbus::IConnection> connection)
        : m_address(std::move(address))
        , m_connection(std::move(connection))
    {
        m_loop = std::thread([this] { runLoop(); });
    }

    ~SdbusSignalBus() override
    {
        {
            std::lock_guard lock(m_mutex);
            // m_stopping is set under the lock before the loop is left, so runLoop returns instead
            // of reconnecting when enterEventLoop comes back.
            m_stopping = true;
            m_connection->leaveEventLoop();
        }
        // Wakes reconnect if the loop thread is waiting between attempts; its predicate then sees
        // m_stopping and it returns false.
        m_wake.notify_all();
        m_loop.join();
        m_emitters.clear(); // they refer to the connection
    }

    void emit(const std::string& path, const std::string& interface, const std::string& member,
              const std::optional<std::string>& argument) override
    {
        send(std::nullopt, path, interface, member, argument);
    }

    void emitTo(const std::string& destination, const std::string& path, const std::string& interface,
                const std::string& member, const std::optional<std::string>& argument) override
    {
        send(destination, path, interface, member, argument);
    }

    void subscribe(const std::string& path, const std::string& interface, const std::string& member,
                   bool wantSenderUid, Handler handler) override
    {
        std::lock_guard lock(m_mutex);
        // The subscription is stored before its match is added, so one that fails now is still
        // registered again after a reconnection.
        m_subscriptions.push_back({matchRule(path, interface, member), wantSenderUid, std::move(handler)});
        try {
            addMatch(m_subscriptions.back());
        } catch (const sdbus::Error& error) {
            logFormat("could not subscribe to {}.{}: {}", interface, member, error.getMessage());
        }
    }

    std::string uniqueName() const override
    {
        std::lock_guard lock(m_mutex);
        return m_connection->getUniqueName();
    }

private:
    // What reconnect needs to register a match again: the rule text, whether to look up the
    // sender's uid, and the handler.
    struct Subscription {
        std::string rule;
        bool wantSenderUid;
        Handler handler;
    };

    // Shared by emit and emitTo, where an absent destination means a broadcast. A failure is
    // logged and dropped, so callers never see an sdbus error.
    void send(const std::optional<std::string>& destination, const std::string& path, const std::string& interface,
              const std::string& member, const std::optional<std::string>& argument)
    {
        std::lock_guard lock(m_mutex);
        try {
            sdbus::IObject& emitter = emitterFor(path);
            auto signal = emitter.createSignal(interface, member);
            if (destination) {
                signal.setDestination(*destination);
            }
            if (argument) {
                signal << *argument;
            }
            emitter.emitSignal(signal);
        } catch (const sdbus::Error& error) {
            logFormat("could not send {}.{}: {}", interface, member, error.getMessage());
        }
    }

    void runLoop()
    {
        // Each pass runs the event loop until it is left or fails. The thread ends only when the
        // bus is stopping, or when reconnect gives up because it is.
        for (;;) {
            try {
                m_connection->enterEventLoop();
            } catch (const sdbus::Error& error) {
                logFormat("message bus connection lost: {}", error.getMessage());
            }
            // The lock is taken after the event loop has returned, so no handler is running while
            // the connection is swapped.
            std::unique_lock lock(m_mutex);
            if (m_stopping || !reconnect(lock)) {
                return;
            }
        }
    }

    // Waits a moment and connects again, until it works or the bus is being closed; with m_mutex held.
    bool reconnect(std::unique_lock<std::mutex>& lock)
    {
        // wait_for releases m_mutex while waiting and returns true once m_stopping is set;
        // otherwise another attempt follows after kReconnectDelay. An attempt that throws is
        // logged, and the loop waits again.
        while (!m_wake.wait_for(lock, kReconnectDelay, [this] { return m_stopping; })) {
            try {
                auto connection = openConnection(m_address);
                // The emitters were created on the old connection, so they go before that
                // connection is replaced and destroyed; emitterFor creates new ones on demand.
                m_emitters.clear();
                m_connection = std::move(connection);
                for (const Subscription& subscription : m_subscriptions) {
                    addMatch(subscription);
                }
                logFormat("message bus connection restored");
                return true;
            } catch (const sdbus::Error& error) {
                logFormat("could not connect to the message bus again: {}", error.getMessage());
            }
        }
        return false;
    }

    void addMatch(const Subscription& subscription)
    {
        // The lambda copies the handler and the flag instead of referring to the vector element,
        // which a later push_back may move. A floating slot ties the match to the connection, so a
        // new connection starts with no matches.
        m_connection->addMatch(
            subscription.rule,
            [handler = subscription.handler, wantUid = subscription.wantSenderUid](sdbus::Message& message) {
                handler(readArgument(message), senderOf(message, wantUid));
            },
            sdbus::floating_slot);
    }

    // A string first argument becomes the argument; a signal with no argument, or with one of
    // another type, gives nullopt.
    static std::optional<std::string> readArgument(sdbus::Message& message)
    {
        try {
            std::string argument;
            message >> argument;
            return argument;
        } catch (const sdbus::Error&) {
            return std::nullopt; // a signal without (or with another kind of) argument
        }
    }

    static SignalSender senderOf(sdbus::Message& message, bool wantUid)
    {
        SignalSender sender{message.getSender(), std::nullopt};
        if (wantUid) {
            try {
                // The uid is asked of the bus only when the subscription wants it, because the
                // sender may already have left.
                sender.uid = message.getCredsUid();
            } catch (const sdbus::Error&) {
                // The sender left the bus before we could ask who it was.
            }
        }
        return sender;
    }

    // The caller holds m_mutex. One object per path is created on first use and reused for every
    // later signal on that path.
    sdbus::IObject& emitterFor(const std::string& path)
    {
        auto found = m_emitters.find(path);
        if (found == m_emitters.end()) {
            found = m_emitters.emplace(path, sdbus::createObject(*m_connection, path)).first;
        }
        return *found->second;
    }

    const std::optional<std::string> m_address;
    mutable std::mutex m_mutex; // guards everything below but the loop thread itself
    std::condition_variable m_wake;
    std::unique_ptr<sdbus::IConnection> m_connection;
    std::map<std::string, std::unique_ptr<sdbus::IObject>> m_emitters; // one per object path, on m_connection
    std::vector<Subscription> m_subscriptions;
    bool m_stopping = false;
    std::thread m_loop;
};

} // namespace

std::unique_ptr<SignalBus> SignalBus::connect(const std::optional<std::string>& address)
{
    try {
        // openConnection runs before the object is built, so a failure throws here, before any
        // loop thread exists.
        return std::make_unique<SdbusSignalBus>(address, openConnection(address));
    } catch (const sdbus::Error& error) {
        logFormat("could not connect to the message bus {}: {}", address.value_or("(system)"), error.getMessage());
        return nullptr;
    }
}

} // namespace vantrel::platform
