#include "platform/AllowedSenders.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vantrel::platform {
namespace {

// Whether the account uid has group among its groups; false for an account the system does not know.
bool isMemberOf(uid_t uid, gid_t group)
{
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return false;
    }
    if (entry.pw_gid == group) {
        return true;
    }
    int count = 32;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    while (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count)); // count now holds the number needed
    }
    groups.resize(static_cast<std::size_t>(count));
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

class ProcessAccountSenders final : public AllowedSenders {
public:
    bool allows(uid_t uid) const override { return uid == 0 || uid == m_account || isMemberOf(uid, m_group); }

private:
    const uid_t m_account = ::geteuid();
    const gid_t m_group = ::getegid();
};

} // namespace

std::unique_ptr<AllowedSenders> AllowedSenders::ofThisProcess()
{
    return std::make_unique<ProcessAccountSenders>();
}

} // namespace vantrel::platform
