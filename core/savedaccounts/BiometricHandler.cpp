#include "core/savedaccounts/BiometricHandler.h"

#include "core/base/Deployment.h"
#include "platform/Log.h"

#include <algorithm>
#include <thread>

namespace vantrel {
namespace {

using platform::AuthorizationStatus;
using platform::KeychainPasswordItem;

KeychainPasswordItem savedAccount(const std::string& email)
{
    return {KeychainPasswordItem::SERVICE, email};
}

std::string reasonOf(AuthorizationStatus status)
{
    switch (status) {
    case AuthorizationStatus::Dismissed:
        return "the owner closed the prompt";
    case AuthorizationStatus::Denied:
    case AuthorizationStatus::AuthenticationRequired:
        return "the owner was not confirmed";
    case AuthorizationStatus::Granted:
    case AuthorizationStatus::Failed:
        break;
    }
    return "the confirmation could not be asked";
}

} // namespace

BiometricHandler::BiometricHandler(std::shared_ptr<platform::Keychain> keychain,
                                   std::shared_ptr<platform::OwnerConfirmation> confirmation)
    : m_keychain(std::move(keychain))
    , m_confirmation(std::move(confirmation))
{
}

std::shared_ptr<BiometricHandler> BiometricHandler::create(std::shared_ptr<platform::Keychain> keychain,
                                                           std::shared_ptr<platform::OwnerConfirmation> confirmation)
{
    std::shared_ptr<BiometricHandler> handler(new BiometricHandler(std::move(keychain), std::move(confirmation)));
    handler->updateUsers();
    return handler;
}

std::shared_ptr<BiometricHandler> BiometricHandler::create()
{
    return create(platform::makeSecretServiceKeychain(),
                  platform::makePolkitOwnerConfirmation(platform::makePolkitAuthority(), deployment::busAddress()));
}

void BiometricHandler::updateUsers()
{
    auto listed = m_keychain->passwordItemsForService(KeychainPasswordItem::SERVICE);
    if (!listed) {
        logFormat("{}", listed.error().text());
    }
    std::lock_guard lock(m_mutex);
    availableUsers = listed ? std::move(listed).value() : std::vector<KeychainPasswordItem>{};
}

std::vector<KeychainPasswordItem> BiometricHandler::getAvailableUsers()
{
    updateUsers();
    std::lock_guard lock(m_mutex);
    return availableUsers;
}

bool BiometricHandler::hasAccount(const std::string& email) const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(availableUsers.begin(), availableUsers.end(),
                       [&email](const KeychainPasswordItem& item) { return item.account == email; });
}

void BiometricHandler::addUser(const std::string& email, const platform::SecretString& password)
{
    const auto saved = m_keychain->savePassword(savedAccount(email), password);
    logFormat("error: {}", saved ? "none" : saved.error().text());
    updateUsers();
}

void BiometricHandler::removeUser(const std::string& email)
{
    const auto removed = m_keychain->deleteItem(savedAccount(email));
    logFormat("error: {}", removed ? "none" : removed.error().text());
    updateUsers();
}

platform::KeychainResult<platform::SecretString> BiometricHandler::readPassword(const KeychainPasswordItem& item)
{
    return m_keychain->readPassword(item);
}

bool BiometricHandler::isBiometryAvailable()
{
    return m_confirmation->isAvailable();
}

bool BiometricHandler::isTouchIdAvailable()
{
    return isBiometryAvailable() && m_confirmation->hasEnrolledFingerprint();
}

void BiometricHandler::invokeBiometricWithSuccess(platform::OwnerAction action, Success success, Failure failure)
{
    if (!isBiometryAvailable()) {
        logLine("Can not evaluate Touch ID");
        failure("the owner cannot be asked to confirm in this session");
        return;
    }
    // The prompt blocks its thread until the owner answers; the thread keeps this handler alive meanwhile.
    std::thread([self = shared_from_this(), action, success = std::move(success), failure = std::move(failure)] {
        const AuthorizationStatus status = self->m_confirmation->confirm(action);
        if (status == AuthorizationStatus::Granted) {
            success();
            return;
        }
        const std::string reason = reasonOf(status);
        logFormat("Error received: {}", reason);
        failure(reason);
    }).detach();
}

} // namespace vantrel
