#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace vantrel {

/** In-process notification names. */
inline constexpr const char* nSessionExpired = "nSessionExpired"; ///< the service answered 401
inline constexpr const char* nShowProgress = "nShowProgress";     ///< work started
inline constexpr const char* nHideProgress = "nHideProgress";     ///< work ended or was cancelled
inline constexpr const char* nSetProgress = "nSetProgress";       ///< object: the progress value (float)
inline constexpr const char* nSetText = "nSetText";               ///< object: the progress caption (text)

/** One posted notification: its name and the object it carries (nothing, a number, a text or a sender). */
struct Notification {
    using Object = std::variant<std::monostate, float, std::string, const void*>;
    std::string name;
    Object object;
};

/**
 * The process's in-process notification center. Observers run synchronously on the thread that posts, in the
 * order they were added. Thread-safe; an observer may add or remove observers, or post, from its callback.
 *
 * Ending a registration ends its calls: no call of the observer starts afterwards (not even one of a post under
 * way), and the ending waits for the calls already running on other threads. So an observer may use whatever its
 * registration's owner holds until the registration ends. A call running on the ending thread itself (an observer
 * ending its own registration) is not waited for. Never end a registration while holding a lock that its observer
 * takes.
 */
class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;

    /** Keeps an observer registered while it lives; ending it (reset, destruction) waits as the class says. */
    class Registration {
    public:
        Registration() = default;
        Registration(Registration&& other) noexcept;
        Registration& operator=(Registration&& other) noexcept;
        ~Registration();

    private:
        friend class NotificationCenter;
        Registration(NotificationCenter* center, std::uint64_t id);
        void reset();

        NotificationCenter* m_center = nullptr; // not owned; the center outlives its registrations
        std::uint64_t m_id = 0;
    };

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    /** The process-wide default center. */
    static NotificationCenter& defaultCenter();

    /** Calls observer for every notification with this name posted from now on, until the registration ends. */
    [[nodiscard]] Registration addObserver(std::string name, Observer observer);

    void post(std::string_view name, Notification::Object object = {});

private:
    /** One registered observer and the calls of it under way; shared by the list and the posts calling it. */
    struct Slot {
        Slot(std::string slotName, Observer slotObserver)
            : name(std::move(slotName))
            , observer(std::move(slotObserver))
        {
        }

        const std::string name;
        const Observer observer;
        std::mutex mutex;
        std::condition_variable callsEnded;
        bool ended = false; // guarded by mutex: no call starts once set
        std::vector<std::thread::id> callers; // guarded by mutex: one entry per call under way, by its thread
    };

    void remove(std::uint64_t id);
    /** Calls the slot's observer unless its registration has ended, counting the call while it runs. */
    static void call(Slot& slot, const Notification& notification);

    std::mutex m_mutex;
    std::map<std::uint64_t, std::shared_ptr<Slot>> m_observers; // guarded by m_mutex; ids grow: adding order
    std::uint64_t m_nextId = 1;                                  // guarded by m_mutex
};

} // namespace vantrel
