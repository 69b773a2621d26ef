/*
 * Binds each sign-in screen identifier to a factory, so the registry can build screens by name.
 */
#include "app/signin/SignInScreens.h"

#include "app/shell/ScreenIds.h"
#include "app/signin/KeychainSelectionViewController.h"
#include "app/signin/LoginAuthyViewController.h"
#include "app/signin/LoginEmailViewController.h"
#include "app/signin/LoginForgotDoneViewController.h"
#include "app/signin/LoginForgotViewController.h"
#include "app/signin/LoginPasswordViewController.h"

namespace vantrel::app {
namespace {

// Each call of the returned factory builds a new default-constructed Screen and hands over its
// ownership, so every registered class needs a default constructor.
template <class Screen>
ScreenRegistry::Factory make()
{
    return [] { return std::make_unique<Screen>(); };
}

} // namespace

void addSignInScreens(ScreenRegistry& registry)
{
    using namespace screens;
    registry.add(kLoginEmail, make<LoginEmailViewController>());
    registry.add(kLoginPassword, make<LoginPasswordViewController>());
    registry.add(kLoginAuthy, make<LoginAuthyViewController>());
    registry.add(kLoginForgot, make<LoginForgotViewController>());
    registry.add(kLoginForgotDone, make<LoginForgotDoneViewController>());
    registry.add(kKeychainSelection, make<KeychainSelectionViewController>());
}

} // namespace vantrel::app
