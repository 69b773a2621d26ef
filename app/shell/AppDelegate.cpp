#include "app/shell/AppDelegate.h"

#include "app/shell/AppServices.h"
#include "app/shell/MainViewController.h"
#include "app/shell/ScreenIds.h"

#include "core/analytics/ShellKeenTracker.h"
#include "core/base/Deployment.h"
#include "core/dispatch/MainQueue.h"
#include "core/store/SecureStorage.h"
#include "core/store/ShellUserDefaults.h"

#include "platform/CrashLog.h"
#include "platform/Log.h"
#include "platform/ProgramInfo.h"

#include <QGuiApplication>
#include <QPointer>

#include <utility>

namespace vantrel::app {
namespace {

AppDelegate* g_sharedApp = nullptr; // the running application; GUI thread only

} // namespace

AppDelegate::AppDelegate(AppServices& services, ScreenRegistry registry)
    : m_services(services)
    , m_windowController(std::make_unique<CRVWindowController>(std::move(registry), services, *this))
{
    g_sharedApp = this;
}

AppDelegate::~AppDelegate()
{
    m_sessionExpiry = {};
    if (g_sharedApp == this) {
        g_sharedApp = nullptr;
    }
}

AppDelegate* AppDelegate::sharedApp()
{
    return g_sharedApp;
}

QString AppDelegate::getAppVersion()
{
    const platform::ProgramInfo& program = platform::currentProgram();
    return QStringLiteral("%1 (%2)").arg(QString::fromStdString(program.shortVersion),
                                         QString::fromStdString(program.build));
}

void AppDelegate::applicationDidFinishLaunching()
{
    m_services.preferences.setDebugMode(false);

    ShellKeenTracker& tracker = ShellKeenTracker::sharedTracker();
    tracker.setVersionString(getAppVersion().toStdString());
    tracker.initializeWithProjectId(deployment::kAnalyticsProjectId, deployment::kAnalyticsWriteKey,
                                    deployment::kAnalyticsReadKey);
    // No crash reports leave the machine: a fatal signal leaves one line with its backtrace in the log.
    platform::logFatalSignals();

    const SettingsMessage settings = m_services.storage.getConfig();
    const std::optional<std::string> token = textOf(settings.stnAuthToken);
    if (token && !token->empty()) {
        m_services.preferences.setAuthToken(settings.stnAuthToken, false);
        m_windowController->goToDefaultController();
    } else {
        m_windowController->goToControllerWithName(screens::kLoginEmail);
    }
    m_windowController->mainViewController().viewDidLoad();

    // The request layer posts the notice from whichever thread noticed the 401; the reaction belongs on the GUI
    // thread. The registration ends before this object goes, so the observer may use it; the reaction it posts
    // checks that the object is still there when it runs.
    m_sessionExpiry = NotificationCenter::defaultCenter().addObserver(nSessionExpired, [this](const Notification&) {
        MainQueue::postIfInstalled([self = QPointer<AppDelegate>(this)] {
            if (self) {
                self->onSessionExpire();
            }
        });
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationInactive) {
            applicationWillResignActive();
        }
    });
}

void AppDelegate::onSessionExpire()
{
    if (m_services.preferences.getRESTShellUser()) {
        signoutProcedureWithCompletion({});
    }
}

void AppDelegate::signoutProcedureWithCompletion(std::function<void()> completion)
{
    // A click, an expired session (every request of the ending session may answer 401) and another copy's
    // announcement may all come while the session ends: they join the sign-out that runs.
    const bool running = isSigningOut();
    m_signOutCompletions.push_back(std::move(completion));
    if (running) {
        return;
    }
    QPointer<AppDelegate> self(this);
    m_services.signOut(
        [self] {
            if (self) {
                self->m_windowController->goToControllerWithName(screens::kLoginEmail);
            }
        },
        [self] {
            if (self) {
                self->finishSignOut();
            }
        });
}

void AppDelegate::finishSignOut()
{
    std::vector<std::function<void()>> completions = std::exchange(m_signOutCompletions, {});
    for (const std::function<void()>& completion : completions) {
        if (completion) {
            completion();
        }
    }
    m_windowController->mainViewController().updateUserView();
}

void AppDelegate::applicationWillResignActive()
{
    logLine("applicationWillResignActive");
    ShellKeenTracker::sharedTracker().updateAndFlushKeenSummaryMapWithCompletionHandler([](auto&&...) {});
}

} // namespace vantrel::app
