// Facts about the process's account: its groups.

#include "platform/Environment.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <unistd.h>

namespace vantrel::platform {
namespace {

TEST(Environment, TheProcessHoldsItsOwnGroupAndNoneThatDoesNotExist)
{
    const group* own = getgrgid(getegid());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(holdsGroup(own->gr_name), std::optional<bool>(true));
    EXPECT_EQ(holdsGroup("vantrel-test-no-such-group"), std::nullopt);
}

} // namespace
} // namespace vantrel::platform
