// The forwards screens against the real VantrelDaemon and the sandbox service, on a private message bus: what
// the user does in the list and the editor is served by the daemon. The screens run in this process over the
// application's real link to the daemon; the admin check answers yes.

#include "app/Screens.h"
#include "app/UI/Views/Alert.h"
#include "app/forwards/DevicesViewController.h"
#include "app/forwards/PortEditViewController.h"
#include "app/shell/App.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/AppServices.h"
#include "app/shell/DesktopPreferences.h"
#include "app/shell/Background.h"
#include "app/shell/CorvaneWindow.h"
#include "app/shell/DaemonLink.h"
#include "app/shell/QtMainQueue.h"
#include "app/shell/ScreenIds.h"
#include "app/shell/Texts.h"

#include "core/store/SecureStorage.h"
#include "core/store/ShellUserDefaults.h"

#include "platform/AtomicFile.h"
#include "platform/ProgramInfo.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/SandboxEnvironment.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace vantrel {
namespace {

using testing::ChildProcess;
using testing::LoopbackClient;
using testing::SandboxEnvironment;

// Registers the sandbox environment with googletest, which sets it up before the first test of
// this binary and tears it down after the last; the pointer is kept only so that the registration
// runs during static initialisation.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new SandboxEnvironment());

constexpr const char* kDemoToken = "demo-token-7f3a9c2e41b8";
// The tests look up this serial in the editor's device list, and every forward they add targets
// its remote port 22, which sends back what it receives, so echoes() can prove that a forward
// carries data through the daemon.
constexpr const char* kGateway = "CRV-SANDBOX-0001"; // port 22 echoes

/** Runs the GUI thread's events until condition holds or the deadline passes; whether it held. */
bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 20s)
{
    // The timer starts once, so the deadline bounds the whole wait, not each round.
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before any events run, so a condition that already holds returns
    // true without pumping at all.
    while (!condition()) {
        if (timer.elapsed() > deadline.count()) {
            return false;
        }
        // Each round runs Qt events for at most 20 ms and then waits briefly for the background
        // threads, so work those threads hand back to the GUI thread is processed in a later
        // round.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        app::backgroundThreads().waitForDone(5);
    }
    return true;
}

// True only when a connection to the local port opens within 5 s and the sent text comes back
// unchanged; a failed connect or send short-circuits before receive is called.
bool echoes(std::uint16_t port)
{
    auto client = LoopbackClient::connect(port, 5s);
    return client && client->send("ping?") && client->receive(5) == "ping?";
}

// Only whether something accepts a connection within 100 ms; the tests poll it until it turns
// false to see that a local port has closed.
bool listens(std::uint16_t port)
{
    return LoopbackClient::connect(port, 100ms).has_value();
}

class ForwardsEndToEndTest : public ::testing::Test {
protected:
    // Runs once for the suite: the offscreen platform and the analytics switch must be in the
    // environment before the App below is constructed, or they would not take effect for it.
    static void SetUpTestSuite()
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("VANTREL_ANALYTICS", "off", 1);
        platform::setCurrentProgram({"com.corvane.Vantrel", "1.6", "1.16"});
        // One of each per process, never destroyed: the bus's and the pool's threads may still use them while
        // the process ends.
        static int argc = 1;
        // Qt keeps references to argc and argv for the application's whole life, so both are
        // static rather than locals of this function.
        static char name[] = "forwards_end_to_end_tests";
        static char* argv[] = {name, nullptr};
        new app::App(argc, argv);
        // English strings are installed because the tests compare alert texts against English
        // wording.
        app::installStringTable(QLocale(QLocale::English));
        MainQueue::install(new app::QtMainQueue);
    }

    ForwardsEndToEndTest()
    {
        // Each test starts signed in: the secure storage's config and the user defaults hold the
        // same token and user, and the stored forwards are emptied so that nothing from an earlier
        // test is shown.
        SettingsMessage settings;
        settings.stnAuthToken = kDemoToken;
        settings.stnUser = RESTShellUser::createFromDict({{"email", "demo@corvane.test"}, {"name", "Demo User"}});
        SecureStorage::sharedStorage().setConfig(settings);
        SecureStorage::sharedStorage().setData(Json::object());
        ShellUserDefaults::sharedInstance().setAuthToken(kDemoToken, false);
        ShellUserDefaults::sharedInstance().setRESTShellUser(RESTShellUser::createFromDict(
            {{"email", "demo@corvane.test"}, {"name", "Demo User"}, {"port_forwarding_ports", {-1}}}));
        // Each test's daemon is a new installation: its state would keep the forwards the one before accepted.
        m_daemon = std::make_unique<ChildProcess>(
            VANTREL_DAEMON_PROGRAM, std::vector<std::string>{},
            std::vector<std::string>{"VANTREL_ANALYTICS=off", "VANTREL_CONFIG_DIR=" + (m_files.path() / "daemon").string()});
        // Waits for that line on the daemon's standard error as its sign of readiness; on timeout
        // the failure is recorded together with the daemon's error output, but the test still goes
        // on because this is EXPECT, not ASSERT.
        EXPECT_TRUE(m_daemon->waitForError("Daemon reviews settings", 20s)) << m_daemon->standardError();
        m_delegate = std::make_unique<app::AppDelegate>(m_services, app::mainScreenRegistry());
        // The window is shown because the list polls the daemon for live state only while it is
        // visible, and the first test waits for that state to read Listening.
        m_delegate->windowController().window().show();
        // The default screen is the forwards list; the tests drive it through this pointer.
        m_list = qobject_cast<app::DevicesViewController*>(m_delegate->windowController().goToDefaultController());
    }

    ~ForwardsEndToEndTest() override
    {
        // The screens go first and the pool is drained next, so no work queued by this test is
        // still running when the daemon is stopped.
        m_delegate.reset();
        app::backgroundThreads().waitForDone();
        m_daemon->terminate();
    }

    /** Makes a forward to the gateway's port 22 in the editor; back on the list afterwards. */
    void addForward(std::uint16_t localPort)
    {
        // The editor fills its device list from a background fetch, so the test waits for at least
        // one row before a gateway can be chosen.
        auto* editor = qobject_cast<app::PortEditViewController*>(
            m_delegate->windowController().goToControllerWithName(app::screens::kPortEdit));
        ASSERT_TRUE(pumpUntil([&] { return editor->deviceList().rowCount() > 0; }));
        // If the gateway is missing, chooseGateway records a failure without stopping the test,
        // which then fails at the final wait because the editor never returns to the list.
        chooseGateway(*editor);
        editor->findChild<QLineEdit*>(QStringLiteral("remotePortView"))->setText(QStringLiteral("22"));
        editor->findChild<QLineEdit*>(QStringLiteral("localPortView"))->setText(QString::number(localPort));
        // On success the editor sends the forward and the window goes back to the devices screen;
        // an alert would keep the editor up, so the 5 s wait also checks that no alert appeared.
        editor->validateAndAssign();
        ASSERT_TRUE(pumpUntil([&] { return currentScreen() == app::screens::kDevices; }, 5s)) << "no alert expected";
    }

    static void chooseGateway(app::PortEditViewController& editor)
    {
        // Rows without a device are skipped; the matching row index is handed over in the same
        // form a table selection would report it.
        const auto& devices = editor.deviceList().devices();
        for (std::size_t row = 0; row < devices.size(); ++row) {
            if (devices[row].device && textOf(devices[row].device->msgSerial) == kGateway) {
                editor.tableViewSelectionDidChange(static_cast<int>(row));
                return;
            }
        }
        ADD_FAILURE() << "the gateway is not listed";
    }

    QString currentScreen() const
    {
        auto* screen = m_delegate->windowController().currentController();
        // Empty when no controller is current, which never equals a screen identifier.
        return screen ? screen->identifier() : QString();
    }

    /** Waits until the list shows count forwards (the daemon stored the change and announced it). */
    bool listShows(std::size_t count) { return pumpUntil([&] { return m_list->associations().size() == count; }); }

    // Polls up to 5 s for a visible message box with this object name and presses Ok; if none
    // appears, the ASSERT returns from this function and marks the test failed.
    void confirmShownBox(const char* name)
    {
        QMessageBox* box = nullptr;
        ASSERT_TRUE(pumpUntil([&] {
            box = m_delegate->windowController().window().findChild<QMessageBox*>(QString::fromLatin1(name));
            return box && box->isVisible();
        }, 5s));
        box->button(QMessageBox::Ok)->click();
    }

    void importFile(const std::string& content)
    {
        const std::string file = (m_files.path() / "import.json").string();
        // writeFileAtomically reports success with a false value here, so ASSERT_FALSE requires
        // that the write succeeded; the file is readable only by its owner.
        ASSERT_FALSE(platform::writeFileAtomically(file, content, 0600));
        m_list->setFileDialogs({.chooseExportFile = {}, .chooseImportFile = [file](QWidget&) { return QString::fromStdString(file); }});
        m_list->onImportClick();
        // A condition that never holds simply runs events for the full 300 ms, which gives the
        // import and the daemon's reply time to land; the false result is ignored.
        pumpUntil([] { return false; }, 300ms);
    }

    /** The link observes the bus for the rest of the process, so there is one, never destroyed. */
    static app::DaemonLink& daemonLink()
    {
        // Released from its unique_ptr into a plain static pointer, so no destructor runs at exit
        // while bus threads may still call into it.
        static app::DaemonLink* const link = app::DaemonLink::overMessageBus().release();
        return *link;
    }

    std::unique_ptr<ChildProcess> m_daemon;
    // m_services refers to m_desktop, so m_desktop must be declared first; m_files is declared
    // last but is used only in the constructor body, which runs after every member is initialised.
    app::DesktopPreferences m_desktop{app::DesktopPreferences::standardStore()};
    // Storage, preferences and the daemon link are real, while every outward action is stubbed:
    // version and profile fetches never answer, the admin check and its authorisation always pass,
    // and opening a browser or starting a program does nothing (a started program reports
    // success).
    app::AppServices m_services{
        .storage = SecureStorage::sharedStorage(),
        .preferences = ShellUserDefaults::sharedInstance(),
        .daemon = daemonLink(),
        .fetchLatestVersion = [](app::AppServices::VersionAnswer) {},
        .fetchProfile = [](app::AppServices::ProfileAnswer) {},
        .signOut = [](SignOut::Step, SignOut::Step) {},
        .isAdmin = [] { return true; },
        .authorizeAdmin = [] { return platform::AuthorizationStatus::Granted; },
        .openInBrowser = [](const std::string&) {},
        .startProgram = [](const QString&, const QStringList&) { return true; },
        .desktop = m_desktop,
        .savedAccounts = {},
    };
    std::unique_ptr<app::AppDelegate> m_delegate;
    app::DevicesViewController* m_list = nullptr;
    testing::TempDirectory m_files;
};

TEST_F(ForwardsEndToEndTest, AddEditAndRemoveAreServedByTheDaemon)
{
    // Each step is checked on real sockets, not only in the list: an echo through the new port,
    // then the old port closing after the edit and the last port closing after removal.
    const std::uint16_t first = testing::freeLoopbackPort();
    addForward(first);
    ASSERT_TRUE(listShows(1));
    EXPECT_TRUE(echoes(first));
    // The live state follows within the list's polling.
    EXPECT_TRUE(pumpUntil([&] {
        // Reads the State column of row 0 straight from the table model; it changes only after the
        // list's next status poll, hence the wait of up to 5 s.
        return m_list->findChild<QAbstractItemView*>(QStringLiteral("tableView"))
                   ->model()->index(0, app::AssociationCell::State).data().toString() == QStringLiteral("Listening");
    }, 5s));

    // Edit its local port: the old one closes, the new one serves.
    const std::uint16_t second = testing::freeLoopbackPort();
    // Checking row 0 makes it the forward that Edit opens.
    m_list->cellClicked(0);
    m_list->onEditClick();
    // Edit switches screens at once, so the current controller is read without waiting; its device
    // list still loads in the background, hence the wait that follows.
    auto* editor = qobject_cast<app::PortEditViewController*>(m_delegate->windowController().currentController());
    ASSERT_TRUE(editor);
    ASSERT_TRUE(pumpUntil([&] { return editor->deviceList().rowCount() > 0; }));
    editor->findChild<QLineEdit*>(QStringLiteral("localPortView"))->setText(QString::number(second));
    editor->validateAndAssign();
    // Exactly one forward with the new local port means the daemon replaced the forward rather
    // than adding a second one.
    ASSERT_TRUE(pumpUntil([&] {
        const auto& shown = m_list->associations();
        return shown.size() == 1 && textOf(shown[0].localPort) == std::to_string(second);
    }));
    EXPECT_TRUE(echoes(second));
    // The old local port must stop accepting connections once the daemon has applied the edit.
    EXPECT_TRUE(pumpUntil([&] { return !listens(first); }, 5s));

    // Remove it: the port closes.
    m_list->cellClicked(0);
    m_list->onRemoveClick();
    // Removal asks first; the box is found by its object name and confirmed with Ok.
    confirmShownBox("removeConfirmation");
    ASSERT_TRUE(listShows(0));
    // Removing the last forward must also close its local port.
    EXPECT_TRUE(pumpUntil([&] { return !listens(second); }, 5s));
}

TEST_F(ForwardsEndToEndTest, AnExportImportedAgainRestoresTheForwards)
{
    addForward(testing::freeLoopbackPort());
    ASSERT_TRUE(listShows(1));
    addForward(testing::freeLoopbackPort());
    ASSERT_TRUE(listShows(2));
    // Snapshot of the stored forwards after both adds; the re-import must restore exactly this.
    const Json stored = SecureStorage::sharedStorage().getData();
    const std::string exported = (m_files.path() / "CorvaneSettings.json").string();
    m_list->setFileDialogs({.chooseExportFile = [&](QWidget&) { return QString::fromStdString(exported); },
                            .chooseImportFile = {}});
    // With a umask of 077, a file created with the usual mode 0666 ends up as 0666 & ~077 = 0600,
    // so a 0600 result shows that the export follows the umask; the old mask is restored right
    // after the export.
    const mode_t userMask = ::umask(077); // a user who keeps their files to themselves
    m_list->onExportClick();
    // Export runs through events and the pool, so the test pumps for a fixed 300 ms before looking
    // at the file.
    pumpUntil([] { return false; }, 300ms);
    ::umask(userMask);
    struct stat info {};
    ASSERT_EQ(::stat(exported.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u) << "the export is made as the user makes files";

    // An empty object is accepted as forwards, and importing it leaves none.
    importFile("{}"); // removes every forward
    ASSERT_TRUE(listShows(0));
    std::string exportedText;
    // readWholeFile signals success with a false value, as writeFileAtomically does.
    ASSERT_FALSE(platform::readWholeFile(exported, exportedText));
    importFile(exportedText);
    ASSERT_TRUE(listShows(2));
    // Equality of the whole data, not just the count: the same keys and the same records as before
    // the export.
    EXPECT_EQ(SecureStorage::sharedStorage().getData(), stored);
    for (const auto& [key, record] : stored.items()) {
        // Each record stores local_port as a string; std::stoi parses it and the result is
        // narrowed to 16 bits for the connection.
        EXPECT_TRUE(echoes(static_cast<std::uint16_t>(std::stoi(record["local_port"].get<std::string>()))));
    }
}

TEST_F(ForwardsEndToEndTest, AnImportOfSomethingElseChangesNothing)
{
    const std::uint16_t port = testing::freeLoopbackPort();
    addForward(port);
    ASSERT_TRUE(listShows(1));
    // The stored text is taken as a baseline, with an empty string if there is none, so any later
    // write shows up as a difference.
    const std::string before = SecureStorage::sharedStorage().getDataString().value_or("");
    // An array, non-JSON text and an object whose members are not forward records: each must be
    // refused with the same alert.
    for (const std::string content : {R"([{"local_port": "8022"}])", "not json at all", R"({"theme": "dark", "size": 3})"}) {
        importFile(content);
        // The alert is looked up right after importFile's 300 ms pump, without any further wait.
        auto* alert = m_delegate->windowController().window().findChild<QMessageBox*>(QString::fromLatin1(app::kAlertName));
        ASSERT_TRUE(alert) << content;
        EXPECT_EQ(alert->text().toStdString(), "Invalid settings format.");
        alert->button(QMessageBox::Ok)->click();
        // Deferred deletes are flushed so the closed box is destroyed before the next round, where
        // findChild could otherwise return this old box again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A further second of events leaves room for any late write before the storage is compared.
    pumpUntil([] { return false; }, 1s);
    EXPECT_EQ(SecureStorage::sharedStorage().getDataString().value_or(""), before);
    // The forward added before the refused imports still carries data.
    EXPECT_TRUE(echoes(port));
}

} // namespace
} // namespace vantrel
