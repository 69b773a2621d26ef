/*
 * Serves polkit's CheckAuthorization on a private bus. The constructor claims the authority's name
 * and exports one method. The method's handler takes the subject's bus name and passes it to
 * answer(). answer() asks the bus daemon which uid owns that name, records the question and grants
 * only the authorized uids. Handlers run on the event-loop thread, while questions() runs on the
 * test's thread, so both touch m_questions only under m_mutex.
 */
#include "tests/support/FakePolkit.h"

#include <sdbus-c++/sdbus-c++.h>

#include <map>

namespace vantrel::testing {
namespace {

using Subject = sdbus::Struct<std::string, std::map<std::string, sdbus::Variant>>;
using AuthorizationResult = sdbus::Struct<bool, bool, std::map<std::string, std::string>>;

// Returns the uid the bus daemon reports for busName; an error reply from the daemon is thrown by
// sdbus-c++ instead of yielding a uid.
uid_t ownerOf(sdbus::IConnection& connection, const std::string& busName)
{
    auto bus = sdbus::createProxy(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    std::uint32_t uid = 0;
    bus->callMethod("GetConnectionUnixUser").onInterface("org.freedesktop.DBus").withArguments(busName).storeResultsTo(uid);
    return static_cast<uid_t>(uid);
}

} // namespace

FakePolkit::FakePolkit(const std::string& busAddress, std::set<uid_t> authorizedUids)
    : m_authorizedUids(std::move(authorizedUids))
    , m_lookup(sdbus::createSessionBusConnectionWithAddress(busAddress))
    , m_connection(sdbus::createSessionBusConnectionWithAddress(busAddress))
{
    m_connection->requestName("org.freedesktop.PolicyKit1");
    m_authority = sdbus::createObject(*m_connection, "/org/freedesktop/PolicyKit1/Authority");
    m_authority->registerMethod("CheckAuthorization")
        .onInterface("org.freedesktop.PolicyKit1.Authority")
        .implementedAs([this](const Subject& subject, const std::string& actionId,
                              const std::map<std::string, std::string>&, std::uint32_t flags,
                              const std::string&) -> AuthorizationResult {
            const auto name = std::get<1>(subject).find("name");
            // A subject without a "name" detail gives an empty bus name, which still goes to the
            // lookup unchanged.
            const std::string busName = name == std::get<1>(subject).end() ? "" : name->second.get<std::string>();
            // Only the first field carries the verdict; the challenge flag stays false and no
            // details are returned.
            return {answer(std::get<0>(subject), busName, actionId, flags), false, {}};
        });
    m_authority->finishRegistration();
    // From here on, handlers run on their own thread concurrently with the test's calls to
    // questions().
    m_connection->enterEventLoopAsync();
}

FakePolkit::~FakePolkit()
{
    // The loop stops before the object goes, so no handler runs against a released authority.
    m_connection->leaveEventLoop();
    m_authority.reset();
}

bool FakePolkit::answer(const std::string& subjectKind, const std::string& busName, const std::string& actionId,
                        std::uint32_t flags)
{
    // The lookup goes over m_lookup, not the connection whose loop is running this handler, and
    // happens before the lock is taken.
    const uid_t uid = ownerOf(*m_lookup, busName);
    std::lock_guard lock(m_mutex);
    m_questions.push_back({subjectKind, busName, uid, actionId, flags});
    return m_authorizedUids.contains(uid);
}

std::vector<FakePolkit::Question> FakePolkit::questions() const
{
    std::lock_guard lock(m_mutex);
    return m_questions;
}

} // namespace vantrel::testing
