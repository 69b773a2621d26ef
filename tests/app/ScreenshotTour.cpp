// vantrel_screenshots DIR: renders every screen of the application for real (under Xvfb, say) and writes one PNG
// per screen into DIR. The outside world is the tests' fake one: the daemon answers, the release site offers 1.7.

#include "tests/app/FakeWorld.h"

#include "app/shell/App.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/CorvaneWindow.h"
#include "app/shell/QtMainQueue.h"
#include "app/shell/ScreenIds.h"
#include "app/shell/Texts.h"
#include "app/signin/ErrorDisplay.h"
#include "app/signin/LoginEmailViewController.h"
#include "app/signin/LoginForgotDoneViewController.h"
#include "app/status/MainViewController.h"

#include "core/savedaccounts/BiometricHandler.h"

#include "platform/ProgramInfo.h"

#include "tests/support/FakeKeychain.h"
#include "tests/support/FakeOwnerConfirmation.h"
#include "tests/support/TempDirectory.h"

#include <QAbstractButton>
#include <QDir>
#include <QEventLoop>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

using namespace vantrel;

namespace {

/** Lets the event loop run for a while (animations end, the daemon's pongs arrive). */
void settle(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

/** Writes what the screen shows where the window is (dialogs over it included). */
bool shoot(const QWidget& window, const QDir& folder, const QString& name)
{
    const QRect area = window.frameGeometry();
    const QPixmap picture = window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString file = folder.filePath(name + QStringLiteral(".png"));
    if (!picture.save(file)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

/** Two saved sign-ins, confirmed by the owner's password. */
std::function<std::shared_ptr<BiometricHandler>()> savedAccountsOfDemo()
{
    auto keychain = std::make_shared<testing::FakeKeychain>();
    for (const char* email : {"demo@corvane.test", "restricted@corvane.test"}) {
        keychain->savePassword({platform::KeychainPasswordItem::SERVICE, email}, platform::SecretString("x"));
    }
    auto confirmation = std::make_shared<testing::FakeOwnerConfirmation>();
    return [keychain, confirmation] { return BiometricHandler::create(keychain, confirmation); };
}

/** The sign-in screens as a user meets them: typed text, an error after its shake, the saved sign-ins. */
bool shootSignInScreens(app::CRVWindowController& windows, const QDir& output)
{
    using namespace app::screens;
    const auto typed = [&](const char* identifier, const char* text) {
        auto* screen = qobject_cast<app::LoginInputScreen*>(windows.goToControllerWithName(identifier));
        screen->inputField->setText(QString::fromUtf8(text));
        settle(400);
        return screen;
    };
    auto* email = qobject_cast<app::LoginEmailViewController*>(typed(kLoginEmail, "demo@corvane.test"));
    bool written = shoot(windows.window(), output, QString::fromLatin1(kLoginEmail));
    app::setError(app::text("crv_err_email_not_found"), *email->errorLabel, *email->inputField);
    settle(800);
    written = shoot(windows.window(), output, QStringLiteral("LoginEmailError")) && written;
    email->presentUsersDialog({{platform::KeychainPasswordItem::SERVICE, "demo@corvane.test"},
                               {platform::KeychainPasswordItem::SERVICE, "restricted@corvane.test"}});
    settle(600);
    written = shoot(windows.window(), output, QString::fromLatin1(kKeychainSelection)) && written;

    typed(kLoginPassword, "demo-password");
    written = shoot(windows.window(), output, QString::fromLatin1(kLoginPassword)) && written;
    typed(kLoginAuthy, "2468");
    written = shoot(windows.window(), output, QString::fromLatin1(kLoginAuthy)) && written;
    typed(kLoginForgot, "demo@corvane.test");
    written = shoot(windows.window(), output, QString::fromLatin1(kLoginForgot)) && written;
    auto* done = qobject_cast<app::LoginForgotDoneViewController*>(windows.goToControllerWithName(kLoginForgotDone));
    done->setEmailAddress("demo@corvane.test");
    settle(400);
    return shoot(windows.window(), output, QString::fromLatin1(kLoginForgotDone)) && written;
}

RESTShellUser demoUser()
{
    return RESTShellUser::createFromDict({{"email", "demo@corvane.test"}, {"name", "Demo User"}});
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vantrel_screenshots DIR\n");
        return 2;
    }
    testing::TempDirectory folder;
    setenv("VANTREL_CACHE_DIR", (folder / "cache").c_str(), 1);
    setenv("VANTREL_CONFIG_DIR", (folder / "config").c_str(), 1);
    setenv("VANTREL_DOCUMENTS_DIR", (folder / "documents").c_str(), 1);
    setenv("VANTREL_ANALYTICS", "off", 1);
    setenv("VANTREL_BUS_ADDRESS", ("unix:path=" + (folder / "no-bus").string()).c_str(), 1);
    platform::setCurrentProgram({"com.corvane.Vantrel", "1.6", "1.16"});

    app::App application(argc, argv);
    app::installStringTable();
    application.applyStyle();
    const QDir output(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(output.path())) {
        std::fprintf(stderr, "could not make %s\n", argv[1]);
        return 1;
    }
    app::QtMainQueue mainQueue;
    ScopedMainQueue installed(mainQueue);
    testing::FakeWorld world;
    world.daemon.answersPings = true;
    app::AppServices services = world.services();
    services.savedAccounts = savedAccountsOfDemo();
    app::AppDelegate delegate(services, app::ScreenRegistry::mainRegistry());
    app::CRVWindowController& windows = delegate.windowController();
    windows.window().setGeometry(0, 0, 1024, 680);
    windows.window().show();
    delegate.applicationDidFinishLaunching();
    settle(1000);

    using namespace app::screens;
    bool written = shootSignInScreens(windows, output);

    // Signed in, with an update on offer.
    world.answerProfile(demoUser());
    world.answerVersion("1.7");
    windows.goToDefaultController();
    settle(3000); // the offer's pulse ends
    written = shoot(windows.window(), output, QString::fromLatin1(kDevices)) && written;
    windows.goToControllerWithName(kPortEdit);
    settle(200);
    written = shoot(windows.window(), output, QString::fromLatin1(kPortEdit)) && written;

    windows.mainViewController().grantedLogout();
    settle(500);
    written = shoot(windows.window(), output, QStringLiteral("LogoutConfirmation")) && written;
    if (auto* confirmation = windows.window().findChild<QMessageBox*>(QStringLiteral("logoutConfirmation"))) {
        confirmation->button(QMessageBox::Ok)->click();
    }
    settle(800);
    written = shoot(windows.window(), output, QStringLiteral("LoggingOut")) && written;
    return written ? 0 : 1;
}
