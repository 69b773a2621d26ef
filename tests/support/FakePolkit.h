#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace sdbus {
class IConnection;
class IObject;
} // namespace sdbus

namespace vantrel::testing {

/**
 * polkit's authority on a private message bus, for tests where the real polkitd cannot serve: it answers
 * CheckAuthorization for a subject given by its bus name, authorizing the accounts it was told to, and records
 * every question. Runs on a thread of its own from construction to destruction.
 */
class FakePolkit {
public:
    /** What one CheckAuthorization asked. */
    struct Question {
        std::string subjectKind;
        std::string busName;
        uid_t uid; ///< the account behind busName, as the bus tells it
        std::string actionId;
        std::uint32_t flags;
    };

    /** Takes polkit's name on the bus at busAddress and authorizes the accounts in authorizedUids. */
    FakePolkit(const std::string& busAddress, std::set<uid_t> authorizedUids);
    ~FakePolkit();
    FakePolkit(const FakePolkit&) = delete;
    FakePolkit& operator=(const FakePolkit&) = delete;

    std::vector<Question> questions() const;

private:
    bool answer(const std::string& subjectKind, const std::string& busName, const std::string& actionId,
                std::uint32_t flags);

    const std::set<uid_t> m_authorizedUids;
    std::unique_ptr<sdbus::IConnection> m_lookup; ///< asks the bus who owns a name; no event loop of its own
    std::unique_ptr<sdbus::IConnection> m_connection;
    std::unique_ptr<sdbus::IObject> m_authority; ///< on m_connection
    mutable std::mutex m_mutex;
    std::vector<Question> m_questions; ///< guarded by m_mutex
};

} // namespace vantrel::testing
