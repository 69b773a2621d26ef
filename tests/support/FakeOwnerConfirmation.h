#pragma once

#include "platform/OwnerConfirmation.h"

#include <atomic>
#include <future>

namespace vantrel::testing {

/**
 * An owner confirmation that answers as told; no prompt ever shows. With holdAnswers, confirm() waits until
 * release() (bounded), as a prompt waits for the user. Thread-safe.
 */
class FakeOwnerConfirmation final : public platform::OwnerConfirmation {
public:
    bool isAvailable() override { return available; }
    bool hasEnrolledFingerprint() override { return enrolledFinger; }

    platform::AuthorizationStatus confirm(platform::OwnerAction action) override
    {
        ++confirmations;
        if (action == platform::OwnerAction::saveSignIn) {
            ++saveConfirmations;
        }
        if (holdAnswers) {
            m_released.wait_for(std::chrono::seconds(10));
        }
        return answer;
    }

    void release() { m_release.set_value(); }

    std::atomic<bool> available{true};
    std::atomic<bool> enrolledFinger{false};
    std::atomic<platform::AuthorizationStatus> answer{platform::AuthorizationStatus::Granted};
    std::atomic<bool> holdAnswers{false};
    std::atomic<int> confirmations{0};
    std::atomic<int> saveConfirmations{0}; ///< of them, those asked before a save

private:
    std::promise<void> m_release;
    std::shared_future<void> m_released = m_release.get_future().share();
};

} // namespace vantrel::testing
