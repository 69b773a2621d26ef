/*
 * Makes a handler and asks it in order: any saved users, then Touch ID, then other biometry. The
 * first of the last two that holds picks the button.
 */
#include "app/signin/SavedAccountsOffer.h"

#include "core/savedaccounts/BiometricHandler.h"

namespace vantrel::app {

SavedAccountsOffer SavedAccountsOffer::find(const std::function<std::shared_ptr<BiometricHandler>()>& makeHandler)
{
    SavedAccountsOffer offer;
    offer.handler = makeHandler ? makeHandler() : nullptr;
    // With no users the offer keeps the handler but its button stays none.
    if (!offer.handler || offer.handler->getAvailableUsers().empty()) {
        return offer;
    }
    if (offer.handler->isTouchIdAvailable()) {
        offer.button = Button::finger;
    } else if (offer.handler->isBiometryAvailable()) {
        offer.button = Button::password;
    }
    return offer;
}

} // namespace vantrel::app
