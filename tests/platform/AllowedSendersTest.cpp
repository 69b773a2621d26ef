/*
 * Checks that the sender filter built for this process, running as root, admits root and refuses
 * both a real account outside root's group and a uid the system does not know.
 */
#include "platform/AllowedSenders.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace vantrel::platform {
namespace {

TEST(AllowedSenders, RootThisAccountAndItsGroupOnly)
{
    // The account nobody supplies an existing uid that the filter must refuse; without root, uid 0
    // would not be this process's own account.
    if (::geteuid() != 0 || ::getpwnam("nobody") == nullptr) {
        GTEST_SKIP() << "needs root and the account nobody (outside root's group)";
    }
    const auto senders = AllowedSenders::ofThisProcess();
    struct Case {
        const char* name;
        uid_t uid;
        bool allowed;
    };
    const Case cases[] = {
        {"root", 0, true},
        {"an account outside the group", ::getpwnam("nobody")->pw_uid, false},
        {"an account the system does not know", 54321, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(senders->allows(c.uid), c.allowed);
    }
}

} // namespace
} // namespace vantrel::platform
