#pragma once

#include "app/shell/CRVWindowController.h"

#include "core/dispatch/NotificationCenter.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace vantrel::app {

struct AppServices;

/**
 * The application: chooses the first screen at launch, signs out (by the user, on an expired session, or when
 * another copy signed out) and owns the window controller. GUI thread only.
 */
class AppDelegate : public QObject {
    Q_OBJECT

public:
    AppDelegate(AppServices& services, ScreenRegistry registry);
    ~AppDelegate() override;

    /** The running application (nullptr before it is made). */
    static AppDelegate* sharedApp();

    /**
     * Launch: production endpoints, usage tracker, fatal-signal log, the first screen, the status panel's jobs,
     * session expiry.
     */
    void applicationDidFinishLaunching();
    /** Signs out when a user is signed in; a second expiry after the user is gone is ignored. */
    void onSessionExpire();
    /**
     * The sign-out procedure; shows the e-mail screen, tells the daemon, then calls completion (may be empty).
     * While one runs, a further call joins it: its completion runs when that one ends, and the session is not
     * ended a second time.
     */
    void signoutProcedureWithCompletion(std::function<void()> completion);
    /** Whether a sign-out procedure runs. */
    bool isSigningOut() const { return !m_signOutCompletions.empty(); }
    /** "short version (build)". */
    static QString getAppVersion();
    /** Logs the change and flushes the usage summary. */
    void applicationWillResignActive();

    CRVWindowController& windowController() { return *m_windowController; }
    /** What the screens talk to outside the process. */
    AppServices& services() { return m_services; }

private:
    void finishSignOut();

    AppServices& m_services;
    std::unique_ptr<CRVWindowController> m_windowController;
    NotificationCenter::Registration m_sessionExpiry; // ends before the controller it reaches goes
    std::vector<std::function<void()>> m_signOutCompletions; // of the sign-out that runs, empty when none; GUI thread
};

} // namespace vantrel::app
