/*
 * Tests the owner-confirmation parts. hasEnrolledFingerprint is run against a fake fingerprint
 * service on a private bus. The polkit-backed confirmation is run against a FakeAuthority that
 * records each check. The pkcheck-based authority is run against a shell script placed as pkcheck.
 * The polkit policy itself is read with xmllint. Each fingerprint case builds its own bus and
 * service, so one case's service cannot answer another.
 */
#include "platform/Fingerprints.h"
#include "platform/OwnerConfirmation.h"
#include "platform/ProcessRunner.h"

#include "tests/platform/PrivateBus.h"
#include "tests/support/FakeAuthority.h"
#include "tests/support/TempDirectory.h"

#include <sdbus-c++/sdbus-c++.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace vantrel::platform {
namespace {

using namespace std::chrono_literals;

/** What the stand-in fingerprint service has. */
enum class Fprintd { absent, noReader, noFinger, emptyList, oneFinger, silent };

/** fprintd as far as the enrolled-finger question goes, on the test's bus. */
class FakeFprintd {
public:
    // Claims the fingerprint service's bus name. It then exports a manager whose GetDefaultDevice
    // returns device 0, or the no-device error for noReader, and a device whose
    // ListEnrolledFingers records the user asked about and answers according to the kind. The
    // event loop starts only after both objects are registered.
    FakeFprintd(const std::string& busAddress, Fprintd kind)
        : m_kind(kind)
        , m_connection(sdbus::createSessionBusConnectionWithAddress(busAddress))
    {
        m_connection->requestName("net.reactivated.Fprint");
        m_manager = sdbus::createObject(*m_connection, "/net/reactivated/Fprint/Manager");
        m_manager->registerMethod("GetDefaultDevice")
            .onInterface("net.reactivated.Fprint.Manager")
            .implementedAs([this]() -> sdbus::ObjectPath {
                if (m_kind == Fprintd::noReader) {
                    throw sdbus::Error("net.reactivated.Fprint.Error.NoSuchDevice", "No devices available");
                }
                return sdbus::ObjectPath("/net/reactivated/Fprint/Device/0");
            });
        m_manager->finishRegistration();
        m_device = sdbus::createObject(*m_connection, "/net/reactivated/Fprint/Device/0");
        m_device->registerMethod("ListEnrolledFingers")
            .onInterface("net.reactivated.Fprint.Device")
            .implementedAs([this](const std::string& user) -> std::vector<std::string> {
                askedUser = user;
                if (m_kind == Fprintd::noFinger) {
                    throw sdbus::Error("net.reactivated.Fprint.Error.NoEnrolledPrints", "No fingers enrolled");
                }
                if (m_kind == Fprintd::emptyList) {
                    return {};
                }
                return {"right-index-finger"};
            });
        m_device->finishRegistration();
        // A silent one holds the name but never reads its connection.
        if (kind != Fprintd::silent) {
            m_connection->enterEventLoopAsync();
        }
    }

    ~FakeFprintd()
    {
        // The loop is stopped before the objects are released, so no handler, each of which
        // captures this, runs while the fake is being destroyed.
        m_connection->leaveEventLoop();
        m_device.reset();
        m_manager.reset();
    }

    std::string askedUser; // written on the connection's thread, read after the answer came

private:
    const Fprintd m_kind;
    std::unique_ptr<sdbus::IConnection> m_connection;
    std::unique_ptr<sdbus::IObject> m_manager;
    std::unique_ptr<sdbus::IObject> m_device;
};

TEST(Fingerprints, OnlyAReaderWithAnEnrolledFingerOfThisUserCounts)
{
    // Every way the service can fail to show an enrolled finger, never answering included, must
    // read as none; only oneFinger counts.
    const struct {
        const char* name;
        Fprintd fprintd;
        bool enrolled;
    } cases[] = {
        {"no fingerprint service", Fprintd::absent, false},
        {"no reader", Fprintd::noReader, false},
        {"no finger enrolled", Fprintd::noFinger, false},
        {"an empty list of fingers", Fprintd::emptyList, false},
        {"a service that never answers", Fprintd::silent, false},
        {"one finger enrolled", Fprintd::oneFinger, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDirectory folder;
        testing::PrivateBus bus(folder / "bus");
        std::unique_ptr<FakeFprintd> fprintd;
        if (c.fprintd != Fprintd::absent) {
            fprintd = std::make_unique<FakeFprintd>(bus.address(), c.fprintd);
        }
        // The 300 ms limit bounds the wait on the silent service, which holds the name but never
        // replies.
        EXPECT_EQ(hasEnrolledFingerprint(bus.address(), 300ms), c.enrolled);
        if (c.enrolled) {
            EXPECT_EQ(fprintd->askedUser, "") << "the empty name asks for the caller's own user";
        }
    }
}

TEST(OwnerConfirmation, IsAvailableWhenPolkitWouldGrantTheActionWithOrWithoutAskingTheUser)
{
    using Status = AuthorizationStatus;
    const struct {
        Status answer;
        bool available;
    } cases[] = {
        {Status::Granted, true},   {Status::AuthenticationRequired, true}, {Status::Denied, false},
        {Status::Failed, false},   {Status::Dismissed, false},
    };
    // For each answer, isAvailable checks without letting polkit ask the user, and each confirm
    // checks with asking allowed. The feature counts as available for Granted and
    // AuthenticationRequired.
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        auto authority = std::make_unique<testing::FakeAuthority>(c.answer);
        // The reference is taken before ownership moves into the confirmation, so the recorded
        // checks can still be read afterwards.
        testing::FakeAuthority& asked = *authority;
        auto confirmation = makePolkitOwnerConfirmation(std::move(authority), std::nullopt);

        EXPECT_EQ(confirmation->isAvailable(), c.available);
        EXPECT_EQ(confirmation->confirm(OwnerAction::useSavedSignIn), c.answer);
        EXPECT_EQ(confirmation->confirm(OwnerAction::saveSignIn), c.answer);

        // The expected order is the availability check on the use action, then the use action
        // again for useSavedSignIn, then the save action for saveSignIn.
        EXPECT_EQ(asked.checkedActions,
                  (std::vector<std::string>{kConfirmOwnerAction, kConfirmOwnerAction, kConfirmOwnerSaveAction}));
        EXPECT_EQ(asked.interactionAllowed, (std::vector<bool>{false, true, true}));
    }
}

TEST(PolkitAuthority, PkchecksAnswerWithAndWithoutAskingTheUser)
{
    using Status = AuthorizationStatus;
    const struct {
        int exitStatus;
        bool interaction;
        Status status;
    } cases[] = {
        {0, false, Status::Granted},
        {1, false, Status::Denied},
        {2, false, Status::AuthenticationRequired}, // it would ask, had it been allowed to
        {2, true, Status::Denied},                  // allowed to ask, but no agent could
        {3, true, Status::Dismissed},
        {127, false, Status::Failed},
    };
    // One script path serves all cases and is rewritten with each case's exit status; 127 must map
    // to Failed.
    testing::TempDirectory folder;
    const auto pkcheck = folder / "pkcheck";
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "exit " << c.exitStatus << ", interaction " << c.interaction);
        // A stand-in that notes its arguments and answers with the case's exit status.
        std::ofstream(pkcheck) << "#!/bin/sh\necho \"$*\" > \"$0.arguments\"\nexit " << c.exitStatus << "\n";
        // The owner gets read, write and execute bits, so the script can be run.
        std::filesystem::permissions(pkcheck, std::filesystem::perms::owner_all);

        EXPECT_EQ(makePolkitAuthority(pkcheck)->checkAction(kConfirmOwnerAction, c.interaction), c.status);

        std::string arguments;
        // "$0.arguments" is the script's own path with ".arguments" added, so the recorded line is
        // read from pkcheck.arguments beside it.
        std::getline(std::ifstream(folder / "pkcheck.arguments"), arguments);
        // pkcheck must be asked about this test process by its pid, with --allow-user-interaction
        // only when asking the user is permitted.
        EXPECT_EQ(arguments, std::string("--action-id ") + kConfirmOwnerAction + " --process " +
                                 std::to_string(::getpid()) + (c.interaction ? " --allow-user-interaction" : ""));
    }
}

TEST(OwnerConfirmation, ThePolkitActionIsValidAndAsksForTheUsersOwnPassword)
{
    // xmllint checks the policy named by VANTREL_POLKIT_POLICY against polkit's DTD before any
    // value is read from it.
    const std::string policy = VANTREL_POLKIT_POLICY;
    const auto valid = runProcess("/usr/bin/xmllint",
                                  {"--noout", "--dtdvalid", "/usr/share/polkit-1/policyconfig-1.dtd", policy});
    ASSERT_TRUE(valid);
    EXPECT_EQ(valid->exitStatus, 0);

    // Using a saved sign-in may rest on a confirmation of a few minutes ago; saving one is confirmed every time.
    for (const auto& [action, rule] : {std::pair{kConfirmOwnerAction, "auth_self_keep\n"},
                                       std::pair{kConfirmOwnerSaveAction, "auth_self\n"}}) {
        // All three defaults elements must hold the rule, so the answer does not depend on whether
        // the user's session is active.
        for (const char* whoever : {"allow_any", "allow_inactive", "allow_active"}) {
            SCOPED_TRACE(std::string(action) + " " + whoever);
            const auto answer = runProcess(
                "/usr/bin/xmllint",
                {"--xpath", std::string("string(//action[@id='") + action + "']/defaults/" + whoever + ")", policy});
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->standardOutput, rule);
        }
    }
}

} // namespace
} // namespace vantrel::platform
