/*
 * Builds and runs the window's status panel: a header with the title, user line and logout
 * control, a stacked container for screens, and a footer with the daemon state, outage note,
 * version and update offer. viewDidLoad starts three self-rescheduling jobs on the main queue
 * (daemon ping, version check, profile refresh). Each job and each asynchronous answer holds a
 * QPointer, so nothing runs once the panel is gone. Settings-changed notices from the daemon drive
 * sign-in and sign-out that follow other copies. The loginFired and logoutFired flags, set by
 * keepQuiet, stop the same kind of announcement from being acted on twice within the quiet time.
 */
#include "app/shell/MainViewController.h"

#include "app/UI/Views/Fade.h"
#include "app/shell/AdminGate.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/AppServices.h"
#include "app/shell/DaemonLink.h"
#include "app/shell/ReleaseChannel.h"
#include "app/shell/Texts.h"
#include "app/shell/VersionOffer.h"

#include "core/dispatch/MainQueue.h"
#include "core/messaging/IPCCommand.h"
#include "core/store/SecureStorage.h"
#include "core/store/ShellUserDefaults.h"

#include "platform/Log.h"
#include "platform/ProgramInfo.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QStyle>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace vantrel::app {
namespace {

// Set by the constructor. The destructor clears it only while it still points at that panel, so a
// panel destroyed after a newer one was made leaves the newer one in place.
MainViewController* g_sharedMainController = nullptr; // the running application's panel; GUI thread only

std::string runningVersion()
{
    return platform::currentProgram().shortVersion;
}

} // namespace

MainViewController::MainViewController(AppServices& services, AppDelegate& app, CRVWindowController& windows,
                                       QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    , m_app(app)
    , m_windows(windows)
    , m_container(new QWidget(this))
{
    setObjectName(QStringLiteral("MainViewController"));
    g_sharedMainController = this;
    m_container->setObjectName(QStringLiteral("container"));
    // The stacked layout is owned by m_container and shows one page at a time.
    new QStackedLayout(m_container);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(m_container, 1);
    layout->addWidget(buildFooter());
    // Both are made after the layouts because they take the panel itself. The gate calls showAdmin
    // when it reports on admin rights.
    m_hud = new ProgressHud(*this);
    m_gate = new AdminGate(services, [this] { showAdmin(); }, *this);
}

void MainViewController::viewDidLoad()
{
    // A second call returns here, so the daemon is never listened to twice and no periodic job
    // runs twice.
    if (m_loaded) {
        return;
    }
    m_loaded = true;
    QPointer<MainViewController> self(this);
    // The first callback records a pong for pollService to read; the second handles a
    // settings-changed notice.
    m_services.daemon.listen(
        [self] {
            if (self) {
                self->daemonResponded = true;
            }
        },
        [self] {
            if (self) {
                self->onSettingsChanged();
            }
        });
    pollService();
    getProfile();
    // A stored offer shows at once from the settings, before the first version answer arrives.
    updateVersionViews(m_services.storage.getConfig());
    pollVersion();
}

MainViewController::~MainViewController()
{
    if (g_sharedMainController == this) {
        g_sharedMainController = nullptr;
    }
}

MainViewController* MainViewController::sharedMainController()
{
    return g_sharedMainController;
}

QWidget* MainViewController::buildHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("header"));
    header->setFixedHeight(60); // the same whether or not the user line and the logout control show
    auto* title = new QLabel(text("crv_window_title"), header);
    title->setObjectName(QStringLiteral("appTitle"));
    loggedInAsView = new QLabel(header);
    loggedInAsView->setObjectName(QStringLiteral("loggedInAsView"));
    loggedInAsView->setTextFormat(Qt::PlainText); // the name comes from the service
    logoutButton = new QPushButton(text("crv_status_logout"), header);
    logoutButton->setObjectName(QStringLiteral("logoutButton"));
    logoutButton->setAccessibleName(text("crv_status_logout"));
    logoutButton->setAccessibleDescription(text("crv_status_logout_description"));
    connect(logoutButton, &QPushButton::clicked, this, &MainViewController::onLogoutClick);

    m_headerLayout = new QHBoxLayout(header);
    m_headerLayout->setContentsMargins(24, 12, 20, 12);
    m_headerLayout->setSpacing(16);
    m_headerLayout->addWidget(title);
    m_headerLayout->addStretch();
    m_headerLayout->addWidget(loggedInAsView);
    m_headerLayout->addWidget(logoutButton);
    return header;
}

void MainViewController::addHeaderControl(QWidget& control)
{
    // Each control goes directly before the user line, so controls added one after another appear
    // left to right in the order they were added.
    m_headerLayout->insertWidget(m_headerLayout->indexOf(loggedInAsView), &control);
}

QWidget* MainViewController::buildFooter()
{
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("footer"));
    footer->setFixedHeight(44); // the same whether the version or the update offer shows
    daemonStatusView = new QLabel(footer);
    daemonStatusView->setObjectName(QStringLiteral("daemonStatusView"));
    outageView = new QLabel(footer);
    outageView->setObjectName(QStringLiteral("outageView"));
    outageView->setTextFormat(Qt::PlainText);
    outageView->hide();
    versionView = new QLabel(footer);
    versionView->setObjectName(QStringLiteral("versionView"));

    updateBox = new QWidget(footer);
    updateBox->setObjectName(QStringLiteral("updateBox"));
    m_updateText = new QLabel(updateBox);
    m_updateText->setObjectName(QStringLiteral("updateText"));
    m_updateButton = new QPushButton(text("crv_status_update_button"), updateBox);
    m_updateButton->setObjectName(QStringLiteral("updateButton"));
    // The label's mnemonic moves focus to the update button.
    m_updateText->setBuddy(m_updateButton);
    connect(m_updateButton, &QPushButton::clicked, this, &MainViewController::didTouchUpdate);
    auto* updateLayout = new QHBoxLayout(updateBox);
    updateLayout->setContentsMargins(0, 0, 0, 0);
    updateLayout->setSpacing(10);
    updateLayout->addWidget(m_updateText);
    updateLayout->addWidget(m_updateButton);

    auto* layout = new QHBoxLayout(footer);
    layout->setContentsMargins(24, 8, 20, 8);
    layout->setSpacing(16);
    layout->addWidget(daemonStatusView);
    layout->addWidget(outageView);
    layout->addStretch();
    layout->addWidget(versionView);
    layout->addWidget(updateBox);
    return footer;
}

void MainViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    const platform::ProgramInfo& program = platform::currentProgram();
    // Filled on every show rather than once, from the program's short version and build.
    versionView->setText(text("crv_status_version")
                             .arg(QString::fromStdString(program.shortVersion), QString::fromStdString(program.build)));
    updateUserView();
}

void MainViewController::runAfter(std::chrono::milliseconds delay, void (MainViewController::*fn)())
{
    // The member-function pointer is called on the guarded pointer; a panel destroyed before the
    // delay ends makes the task do nothing.
    MainQueue::shared().postAfter(delay, [self = QPointer<MainViewController>(this), fn] {
        if (self) {
            (self->*fn)();
        }
    });
}

void MainViewController::pollService()
{
    // The flag holds whatever pongs arrived since the previous tick. The very first tick therefore
    // shows Stopped, and Running appears only after a pong comes back within one 0.4 s interval.
    const bool running = daemonResponded;
    const QString status = running ? text("crv_status_daemon_running") : text("crv_status_daemon_stopped");
    // The log line appears only when the shown state flips, not on every tick.
    if (status != daemonStatusView->text()) {
        logFormat("daemon status: {}", running ? "Running" : "Stopped");
    }
    if (running != m_daemonAnswers) {
        m_daemonAnswers = running;
        emit daemonAnswersChanged();
    }
    daemonStatusView->setText(status);
    daemonStatusView->setProperty("running", running);
    // Re-polishing makes style rules that depend on the "running" property take the new value.
    daemonStatusView->style()->polish(daemonStatusView);
    // Cleared before the new ping, so a missing pong shows as Stopped at the next tick.
    daemonResponded = false;
    m_services.daemon.ping();
    runAfter(kPingInterval, &MainViewController::pollService);
}

void MainViewController::showOutage(const QString& outage)
{
    outageView->setText(outage);
    outageView->setVisible(!outage.isEmpty());
}

void MainViewController::pollVersion()
{
    // The next check is planned only once this one has its answer, so a slow site never piles up requests.
    m_services.fetchLatestVersion([self = QPointer<MainViewController>(this)](std::optional<std::string> latest) {
        if (!self) {
            return;
        }
        // Planned before the answer is used, and also when no version came back, so polling never
        // stops.
        self->runAfter(kVersionInterval, &MainViewController::pollVersion);
        if (latest) {
            self->onLatestVersion(*latest);
        }
    });
}

void MainViewController::onLatestVersion(const std::string& latest)
{
    logFormat("latest version: {}", latest);
    SettingsMessage settings = m_services.storage.getConfig();
    // decide compares the latest version with the running one and with the stored offer. Keep
    // leaves the settings as they are; offer stores the version; any other change clears the
    // field.
    const VersionOffer offer = VersionOffer::decide(latest, runningVersion(), textOf(settings.stnVersionToUpgrade));
    if (offer.change != VersionOffer::Change::keep) {
        settings.stnVersionToUpgrade = offer.change == VersionOffer::Change::offer ? JsonField(offer.version)
                                                                                 : JsonField();
        // A failed store is only logged. The views below still follow the settings in memory.
        if (const Result<void> stored = m_services.storage.setConfig(settings); !stored) {
            logFormat("could not store the offered version: {}", stored.error().text());
        }
        if (offer.change == VersionOffer::Change::offer) {
            logFormat("update offered: {}", offer.version);
        }
    }
    updateVersionViews(settings);
    // Only a shown offer pulses: a fade to 0.1, then back to 0.9 once that first fade finishes.
    if (updateBox->isVisible()) {
        auto* dim = fadeTo(*updateBox, 0.1, kPulseDuration);
        connect(dim, &QPropertyAnimation::finished, updateBox, [box = updateBox] { fadeTo(*box, 0.9, kPulseDuration); });
    }
}

void MainViewController::updateVersionViews(const SettingsMessage& settings)
{
    const std::optional<std::string> offered = textOf(settings.stnVersionToUpgrade);
    // A field that is absent and a stored text that is empty both count as no offer.
    const bool offering = offered && !offered->empty();
    if (offering) {
        const QString version = QString::fromStdString(*offered);
        m_updateText->setText(text("crv_status_update_available").arg(version));
        m_updateButton->setAccessibleName(text("crv_status_update_accessible").arg(version));
    }
    // Exactly one of the two ever shows, which keeps the footer at its fixed height.
    updateBox->setVisible(offering);
    versionView->setVisible(!offering);
}

void MainViewController::didTouchUpdate()
{
    const std::optional<std::string> offered = textOf(m_services.storage.getConfig().stnVersionToUpgrade);
    // Reads the stored offer again at click time, not the label, and builds a page address only
    // for text that passes the version check.
    if (!offered || !VersionOffer::isVersionText(*offered)) {
        return;
    }
    m_services.openInBrowser(releasePageUrl(*offered));
}

void MainViewController::getProfile()
{
    // No request goes out without a token. The check repeats each interval until someone signs in.
    if (!isSignedIn()) {
        runAfter(kProfileInterval, &MainViewController::getProfile); // nobody to ask for: look again later
        return;
    }
    m_services.fetchProfile(
        [self = QPointer<MainViewController>(this)](std::optional<RESTShellUser> user, std::optional<Error> error) {
            if (!self) {
                return;
            }
            // On success the user is stored before the view reads it back. On failure only a log
            // line is written. In both cases the next refresh is planned after the answer.
            if (user) {
                self->m_services.preferences.setRESTShellUser(user);
                self->updateUserView();
            } else {
                logFormat("error getting user: {}", error ? error->text() : std::string("no answer"));
            }
            self->runAfter(kProfileInterval, &MainViewController::getProfile);
        });
}

void MainViewController::updateUserView()
{
    const std::optional<RESTShellUser> user = m_services.preferences.getRESTShellUser();
    if (user) {
        // A user without a name shows the text with an empty name.
        loggedInAsView->setText(
            text("crv_status_logged_in_as").arg(QString::fromStdString(textOf(user->msgName).value_or(""))));
    }
    loggedInAsView->setVisible(user.has_value());
    logoutButton->setVisible(user.has_value());
    // Emitted on every call, whether or not anything changed.
    emit userChanged();
}

void MainViewController::showAdmin()
{
    // A user who is not an admin may still log out, after the admin prompt: the control says so by its look.
    setOpacity(*logoutButton, m_gate->isAdmin() ? 1.0 : 0.5);
}

void MainViewController::onLogoutClick()
{
    // The confirmation appears only if the gate lets the user through.
    m_gate->pass([this] { grantedLogout(); });
}

void MainViewController::grantedLogout()
{
    // Non-blocking: open() with window modality blocks only this window, and the box deletes
    // itself when closed.
    auto* confirmation = new QMessageBox(QMessageBox::NoIcon, text("crv_status_logout"),
                                         text("crv_status_logout_confirm"), QMessageBox::Ok | QMessageBox::Cancel,
                                         window());
    confirmation->setObjectName(QStringLiteral("logoutConfirmation"));
    confirmation->setAttribute(Qt::WA_DeleteOnClose);
    confirmation->setWindowModality(Qt::WindowModal);
    // Replaces the standard button labels with the application's texts and removes their icons.
    for (const auto& [which, label] :
         {std::pair {QMessageBox::Ok, text("crv_ok")}, std::pair {QMessageBox::Cancel, text("crv_cancel")}}) {
        confirmation->button(which)->setText(label);
        confirmation->button(which)->setIcon(QIcon());
    }
    confirmation->layout()->setContentsMargins(28, 20, 28, 20);
    // Enter alone cancels, so a sign-out always needs an explicit Ok.
    confirmation->setDefaultButton(QMessageBox::Cancel);
    connect(confirmation, &QMessageBox::finished, this, [this, confirmation] {
        // finished also fires for Escape and for closing the window. Only a click on Ok goes on to
        // the sign-out.
        if (confirmation->clickedButton() != confirmation->button(QMessageBox::Ok)) {
            return;
        }
        m_hud->setProgressVisible(true, text("crv_status_logging_out"), false);
        // The progress display stays up until the sign-out procedure completes. Cleanup then runs
        // only if the panel still exists.
        m_app.signoutProcedureWithCompletion([self = QPointer<MainViewController>(this)] {
            if (self) {
                self->m_windows.signOutCleanup();
                self->m_hud->setProgressVisible(false, QString(), false);
            }
        });
    });
    confirmation->open();
}

void MainViewController::onSettingsChanged()
{
    // The shared settings carry an announcement number; values not handled below are ignored.
    switch (integerValueOf(m_services.storage.getConfig().stnVantrelAppChanged)) {
    // Signs out, then goes to the default screen once the sign-out has completed.
    case 3:
        signOutFromNotice(true);
        break;
    case 1:
        // Every copy that signs in announces it, and each stored answer is announced too: follow once.
        if (!loginFired) {
            // loginFired stays set for kLogoutQuietTime (4 s). A second announcement of the same
            // value within that time is ignored.
            keepQuiet(&MainViewController::loginFired);
            // The session is copied into the preferences first, so isSignedIn, and with it the
            // profile refresh, see the token. The zero sent back keeps the session in the
            // settings.
            takeSessionFromSettings();
            m_windows.goToDefaultController();
            sendLoginStateChangeBack(false);
        }
        break;
    case SignOut::kSignedOutAnnouncement:
        followSignOutAnnouncement();
        break;
    default:
        break;
    }
}

void MainViewController::followSignOutAnnouncement()
{
    if (logoutFired || m_app.isSigningOut()) {
        return; // the sign-out under way answers for it
    }
    if (!isSignedIn()) {
        // This copy's own announcement coming back, or another's while nobody is signed in here: nothing to end.
        sendLoginStateChangeBack(true);
        return;
    }
    // Sets logoutFired before the sign-out begins, so an announcement arriving while it runs
    // returns at the check above.
    keepQuiet(&MainViewController::logoutFired);
    signOutFromNotice(false);
}

void MainViewController::takeSessionFromSettings()
{
    // As at launch: the copy that follows a sign-in asks the service with the session it announced, and a later
    // sign-out announcement finds it signed in.
    const SettingsMessage settings = m_services.storage.getConfig();
    // The token is copied whatever it holds. A user is copied only when one is present; otherwise
    // the stored user stays.
    m_services.preferences.setAuthToken(settings.stnAuthToken, false);
    if (settings.stnUser) {
        m_services.preferences.setRESTShellUser(settings.stnUser);
    }
}

bool MainViewController::isSignedIn() const
{
    const std::optional<std::string> token = m_services.preferences.getAuthToken();
    // An empty token counts the same as none.
    return token && !token->empty();
}

// Takes a pointer to one of the two flag members, so one routine serves both sign-in and sign-out
// quieting. The delayed clear is skipped if the panel is gone.
void MainViewController::keepQuiet(bool MainViewController::*fired)
{
    this->*fired = true;
    MainQueue::shared().postAfter(kLogoutQuietTime, [self = QPointer<MainViewController>(this), fired] {
        if (self) {
            (*self).*fired = false;
        }
    });
}

void MainViewController::signOutFromNotice(bool showForwardsAfter)
{
    // The progress display appears before the sign-out starts and is hidden by the completion.
    m_hud->setProgressVisible(true, text("crv_status_logging_out"), false);
    m_app.signoutProcedureWithCompletion([self = QPointer<MainViewController>(this), showForwardsAfter] {
        if (!self) {
            return;
        }
        self->m_windows.signOutCleanup();
        self->m_hud->setProgressVisible(false, QString(), false);
        if (showForwardsAfter) {
            self->m_windows.goToDefaultController();
        }
        // Runs last, after cleanup, so the settings sent back no longer carry the session.
        self->sendLoginStateChangeBack(true);
    });
}

void MainViewController::sendLoginStateChangeBack(bool afterSignOut)
{
    // Reads the settings fresh from storage, so everything except the changed fields goes back as
    // it currently stands.
    SettingsMessage settings = m_services.storage.getConfig();
    if (afterSignOut) {
        settings = SignOut::withoutSession(std::move(settings));
    }
    // Zero clears the announcement so that no copy follows it again.
    settings.stnVantrelAppChanged = 0;
    m_services.daemon.sendCommand(IPCCommand::setSettings(settings));
}

} // namespace vantrel::app
