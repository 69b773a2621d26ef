#pragma once

#include "app/UI/Views/ProgressHud.h"

#include "core/records/SettingsMessage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <chrono>
#include <optional>

namespace vantrel::app {

class AdminGate;
class AppDelegate;
class CRVWindowController;
struct AppServices;

/**
 * The status panel, the window's content: whether the daemon runs, the version or an update offer, the
 * signed-in user and the logout control, around the area where screens are shown. It runs three periodic jobs
 * on the main queue (a daemon ping every 0.4 s, a version check and a profile refresh each 5 s after the
 * previous answer; the profile only while a sign-in token is stored) and reacts to the sign-in announcements
 * other copies of the application leave in the shared settings. GUI thread only.
 */
class MainViewController : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kPingInterval{400};
    static constexpr std::chrono::milliseconds kVersionInterval{5000};
    static constexpr std::chrono::milliseconds kProfileInterval{5000};
    /** How long a reaction to a sign-out or sign-in announcement keeps further ones of its kind away. */
    static constexpr std::chrono::milliseconds kLogoutQuietTime{4000};
    /** The update offer's pulse: to 0.1, then back to 0.9, each this long. */
    static constexpr std::chrono::milliseconds kPulseDuration{1200};

    MainViewController(AppServices& services, AppDelegate& app, CRVWindowController& windows, QWidget* parent);
    ~MainViewController() override;

    /** The status panel of the running application (nullptr before it is made). */
    static MainViewController* sharedMainController();

    /**
     * Starts listening to the daemon and the three periodic jobs; once, later calls do nothing. The application
     * calls it at launch once the stored token is in the preferences, so the first profile request carries it.
     */
    void viewDidLoad();

    /** Where screens are shown. */
    QWidget& container() const { return *m_container; }

    /** Shows "Logged in as" with the stored user's name, or hides the line when nobody is signed in. */
    void updateUserView();
    /**
     * Announces "nothing to announce" (0) back to the daemon over the settings as they are now. After a sign-out
     * the token and user are left out: the file may still hold them until the daemon has stored the sign-out,
     * or hold those an older copy's announcement carried.
     */
    void sendLoginStateChangeBack(bool afterSignOut);
    /** The logout control: the admin gate first, then the confirmation. */
    void onLogoutClick();
    /** The confirmation, then the sign-out. */
    void grantedLogout();
    /** Opens the page of the offered release in the browser. */
    void didTouchUpdate();
    /** The reaction to the daemon's settings-changed notice. */
    void onSettingsChanged();
    /** Shows beside the daemon's state what the forwards cannot reach ("service unreachable since 10:05"); empty hides it. */
    void showOutage(const QString& outage);

    void pollService();
    void pollVersion();
    void getProfile();
    void updateVersionViews(const SettingsMessage& settings);

    bool daemonResponded = false; ///< a pong arrived since the last ping
    bool logoutFired = false;     ///< a sign-out caused by another copy runs; cleared 4 s after it was set
    bool loginFired = false;      ///< a sign-in announcement was followed; cleared 4 s after it was set

    ProgressHud& progressHud() { return *m_hud; }
    /** Whether the daemon answered the last ping. */
    bool daemonAnswers() const { return m_daemonAnswers; }
    /** Puts control in the header, before the user line (the desktop's settings). */
    void addHeaderControl(QWidget& control);

signals:
    /** The daemon started or stopped answering. */
    void daemonAnswersChanged();
    /** The user line changed: someone signed in or out, or the profile came. */
    void userChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    /** Sets fired and clears it again after the quiet time. */
    void keepQuiet(bool MainViewController::*fired);

    QWidget* buildHeader();
    QWidget* buildFooter();
    void onLatestVersion(const std::string& text);
    void followSignOutAnnouncement();
    /** The token and user of the shared settings go into this copy's preferences. */
    void takeSessionFromSettings();
    void signOutFromNotice(bool showForwardsAfter);
    /** Whether a sign-in token is stored. */
    bool isSignedIn() const;
    /** Runs fn on the main queue after delay, unless this panel is gone by then. */
    void runAfter(std::chrono::milliseconds delay, void (MainViewController::*fn)());
    void showAdmin();

    AppServices& m_services;
    AppDelegate& m_app;
    CRVWindowController& m_windows;
    // Views, owned through the parent chain.
    QWidget* m_container;
    QLabel* loggedInAsView;
    QLabel* daemonStatusView;
    QLabel* outageView;
    QLabel* versionView;
    QPushButton* logoutButton;
    QWidget* updateBox;
    QLabel* m_updateText;
    QPushButton* m_updateButton;
    ProgressHud* m_hud; // child
    AdminGate* m_gate;  // child
    bool m_loaded = false;
    bool m_daemonAnswers = false;
    QHBoxLayout* m_headerLayout;
};

} // namespace vantrel::app
