#pragma once

#include <QLabel>

#include <functional>

namespace vantrel::app {

class SignInScreen;

/**
 * The end of a sign-in, once the service gave the token: fetches the profile, keeps it, hands the daemon the
 * settings with this user and the sign-in flag (command 199), records the sign-in for the screen's page and, once
 * the daemon has stored the settings, runs cleanInput and shows the forwards list. A failed fetch, or settings the
 * daemon did not store in time, blinks its error in errorView; the user stays on the screen, the token already
 * kept in the preferences. Hides the screen's progress overlay when the last answer comes.
 */
void getProfile(SignInScreen& screen, QLabel& errorView, std::function<void()> cleanInput);

} // namespace vantrel::app
