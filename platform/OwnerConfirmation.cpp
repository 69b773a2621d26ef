/*
 * Implements OwnerConfirmation on a polkit Authority: both availability and confirmation are
 * answers from checkAction, and the fingerprint question goes to fprintd on the stored bus
 * address.
 */
#include "platform/OwnerConfirmation.h"

#include "platform/Fingerprints.h"

namespace vantrel::platform {
namespace {

class PolkitOwnerConfirmation final : public OwnerConfirmation {
public:
    PolkitOwnerConfirmation(std::unique_ptr<Authority> authority, std::optional<std::string> systemBusAddress)
        : m_authority(std::move(authority))
        , m_systemBusAddress(std::move(systemBusAddress))
    {
    }

    bool isAvailable() override
    {
        const AuthorizationStatus status = m_authority->checkAction(kConfirmOwnerAction, false);
        // Only Granted or AuthenticationRequired count as available; any other status means no
        // confirmation can be had.
        return status == AuthorizationStatus::Granted || status == AuthorizationStatus::AuthenticationRequired;
    }

    // The call is qualified with platform:: because the member of the same name would otherwise
    // hide the free function; the default timeout applies.
    bool hasEnrolledFingerprint() override { return platform::hasEnrolledFingerprint(m_systemBusAddress); }

    AuthorizationStatus confirm(OwnerAction action) override
    {
        // saveSignIn maps to the save action, and useSavedSignIn maps to the use action.
        return m_authority->checkAction(
            action == OwnerAction::saveSignIn ? kConfirmOwnerSaveAction : kConfirmOwnerAction, true);
    }

private:
    const std::unique_ptr<Authority> m_authority; // owned; asked from any thread
    const std::optional<std::string> m_systemBusAddress;
};

} // namespace

std::unique_ptr<OwnerConfirmation> makePolkitOwnerConfirmation(std::unique_ptr<Authority> authority,
                                                               std::optional<std::string> systemBusAddress)
{
    return std::make_unique<PolkitOwnerConfirmation>(std::move(authority), std::move(systemBusAddress));
}

} // namespace vantrel::platform
