#pragma once

#include <QLabel>

#include <functional>

namespace vantrel::app {

class SignInScreen;

/**
 * The end of a sign-in, once the service gave the token: fetches the profile, keeps it, hands the daemon the
 * settings with this user and the sign-in flag (command 199), records the sign-in for the screen's page, then
 * runs cleanInput and shows the forwards list. A failed fetch blinks its error in errorView; the user stays on
 * the screen, the token already stored. Hides the screen's progress overlay when the answer comes.
 */
void getProfile(SignInScreen& screen, QLabel& errorView, std::function<void()> cleanInput);

} // namespace vantrel::app
