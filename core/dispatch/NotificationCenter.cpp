/*
 * Keeps observers as shared Slots in a map keyed by growing ids, so map order is adding order.
 * post copies the matching slots under the center lock and calls them after releasing it. Each
 * call records its thread in the slot while it runs. remove takes the slot out of the map, marks
 * it ended, and waits until no calls are left other than those on its own thread. A Registration
 * owns one id and ends it through remove when reset or destroyed.
 */
#include "core/dispatch/NotificationCenter.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vantrel {

NotificationCenter::Registration::Registration(NotificationCenter* center, std::uint64_t id)
    : m_center(center)
    , m_id(id)
{
}

// The source is cleared, so its destructor later removes nothing.
NotificationCenter::Registration::Registration(Registration&& other) noexcept
    : m_center(std::exchange(other.m_center, nullptr))
    , m_id(std::exchange(other.m_id, 0))
{
}

NotificationCenter::Registration& NotificationCenter::Registration::operator=(Registration&& other) noexcept
{
    // Without this guard a self-move would reset first and end its own registration.
    if (this != &other) {
        // Any registration already held is ended first, with remove's wait, before the new one is
        // taken over.
        reset();
        m_center = std::exchange(other.m_center, nullptr);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

NotificationCenter::Registration::~Registration()
{
    reset();
}

void NotificationCenter::Registration::reset()
{
    if (m_center != nullptr) {
        m_center->remove(m_id);
        m_center = nullptr;
    }
}

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Registration NotificationCenter::addObserver(std::string name, Observer observer)
{
    std::lock_guard lock(m_mutex);
    // Ids start at 1, so no registration ever uses 0, the id of an empty Registration.
    const std::uint64_t id = m_nextId++;
    m_observers.emplace(id, std::make_shared<Slot>(std::move(name), std::move(observer)));
    return Registration(this, id);
}

void NotificationCenter::post(std::string_view name, Notification::Object object)
{
    // The snapshot lets observers add, remove or post while being called: m_mutex is not held
    // during the calls, and it is not recursive.
    std::vector<std::shared_ptr<Slot>> matching;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [id, slot] : m_observers) {
            if (slot->name == name) {
                matching.push_back(slot);
            }
        }
    }
    // The notification is built once and shared by every observer call of this post.
    const Notification notification{std::string(name), std::move(object)};
    for (const auto& slot : matching) {
        call(*slot, notification);
    }
}

void NotificationCenter::call(Slot& slot, const Notification& notification)
{
    const std::thread::id caller = std::this_thread::get_id();
    {
        std::lock_guard lock(slot.mutex);
        // ended is checked under the slot's mutex, so no call can start once a remove has set it,
        // including calls from posts already under way.
        if (slot.ended) {
            return;
        }
        slot.callers.push_back(caller);
    }
    // Counted out however the observer returns, so that ending its registration never waits for a call gone.
    struct CallEnd {
        Slot& slot;
        std::thread::id caller;
        ~CallEnd()
        {
            {
                std::lock_guard lock(slot.mutex);
                // This removes one entry for this thread; the entry pushed in call is always
                // present, so find cannot miss it.
                slot.callers.erase(std::find(slot.callers.begin(), slot.callers.end(), caller));
            }
            slot.callsEnded.notify_all();
        }
    } end{slot, caller};
    slot.observer(notification);
}

void NotificationCenter::remove(std::uint64_t id)
{
    // The shared_ptr keeps the slot alive after it leaves the map, while posts that copied it may
    // still be running.
    std::shared_ptr<Slot> slot;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_observers.find(id);
        if (found == m_observers.end()) {
            return;
        }
        slot = std::move(found->second);
        m_observers.erase(found);
    }
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock lock(slot->mutex);
    slot->ended = true;
    // Example: thread A is inside the observer when thread B removes it, so B waits until A's
    // CallEnd notifies. An observer that removes its own registration finds only its own thread
    // listed and does not wait.
    slot->callsEnded.wait(lock, [&slot, self] {
        return std::all_of(slot->callers.begin(), slot->callers.end(),
                           [self](std::thread::id caller) { return caller == self; });
    });
}

} // namespace vantrel
