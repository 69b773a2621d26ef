// The installation finalizer as installers run it: a separate process that sends its marker to the daemon and
// waits for the daemon's answer. This process plays the daemon, or is not there at all.

#include "core/messaging/IPCCommand.h"
#include "core/messaging/VantrelDaemonUtils.h"
#include "core/records/SettingsMessage.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/MainQueueFixture.h"
#include "tests/support/TempDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace vantrel {
namespace {

using namespace std::chrono_literals;

class FinalizerTest : public ::testing::Test, protected testing::MainQueueFixture {
protected:
    std::vector<std::string> environment() const
    {
        return {"VANTREL_CACHE_DIR=" + (m_folder / "cache").string(),
                "VANTREL_CONFIG_DIR=" + (m_folder / "config").string(), "VANTREL_ANALYTICS_URL=https://127.0.0.1:9/"};
    }

    testing::TempDirectory m_folder;
};

TEST_F(FinalizerTest, WithoutADaemonTheFinalizerSaysSoAndFails)
{
    testing::ChildProcess finalizer(VANTREL_TESSMARK, {}, environment());
    const std::optional<int> status = finalizer.waitForExit(30s);
    ASSERT_TRUE(status);
    EXPECT_NE(*status, 0);
    EXPECT_THAT(finalizer.standardError(), ::testing::HasSubstr("did not confirm the installation marker"));
}

TEST_F(FinalizerTest, TheFinalizerSucceedsOnceTheDaemonConfirmsTheMarker)
{
    // Observers stay registered for the life of the process: this one answers only during this test.
    struct Daemon {
        std::vector<IPCCommand> commands;
    };
    auto daemon = std::make_shared<Daemon>();
    VantrelDaemonUtils::addObserverForCommandAsDaemon(
        [weak = std::weak_ptr<Daemon>(daemon)](const std::optional<std::string>& text, const platform::SignalSender&) {
            if (const auto alive = weak.lock()) {
                alive->commands.push_back(IPCCommand::fromString(text.value_or("")));
                VantrelDaemonUtils::sendSettingsChangedAsDaemon(true);
            }
        },
        true);

    testing::ChildProcess finalizer(VANTREL_TESSMARK, {}, environment());
    std::optional<int> status;
    ASSERT_TRUE(runUntil([&] { return (status = finalizer.waitForExit(0ms)).has_value(); }, 30s));
    EXPECT_EQ(*status, 0) << finalizer.standardError();
    ASSERT_EQ(daemon->commands.size(), 1u);
    EXPECT_EQ(daemon->commands.front().code, IPCCommand::kSetSettings);
    const auto sent = parseJson(textOf(daemon->commands.front().data).value_or(""));
    ASSERT_TRUE(sent);
    EXPECT_TRUE(isPresent(SettingsMessage::createFromDict(*sent).stnInstallationToTrack));
}

} // namespace
} // namespace vantrel
