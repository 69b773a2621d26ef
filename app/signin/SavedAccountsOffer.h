#pragma once

#include <functional>
#include <memory>

namespace vantrel {
class BiometricHandler;
}

namespace vantrel::app {

/**
 * What the e-mail step may offer of the saved sign-ins: nothing, or a button to use them, named after the finger
 * when one can confirm. Finding it asks the password store, polkit and fprintd over the message bus, which may
 * take long or never answer: find runs off the GUI thread, and the step offers nothing until it knows.
 */
struct SavedAccountsOffer {
    enum class Button { none, finger, password };

    /** The handler the offer was found with; nothing where there is no password store. */
    std::shared_ptr<BiometricHandler> handler;
    Button button = Button::none;

    /** Makes a handler with makeHandler (may be empty) and asks it. Blocks: off the GUI thread. */
    static SavedAccountsOffer find(const std::function<std::shared_ptr<BiometricHandler>()>& makeHandler);
};

} // namespace vantrel::app
