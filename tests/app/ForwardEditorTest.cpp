// The forward editor: the device list and the choice of a device, the remote-port controls for every kind of
// allowed ports, the checks with their messages, the local-port probe, the admin gate and what is saved.

#include "tests/app/ForwardsFixture.h"
#include "tests/app/FrameTests.h"

#include "core/forwards/LocalPortProbe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel::testing {
namespace {

using namespace app::screens;

/** A TCP port listened on by this process, on every address, while it lives. */
class HeldPort {
public:
    // Opens one IPv6 stream socket, binds it to the wildcard address and listens, so the port is
    // busy for IPv4 and IPv6 callers alike. Because the zeroed address leaves sin6_port at 0, bind
    // lets the kernel choose a free port, which getsockname then reads back into port.
    HeldPort()
    {
        m_socket = ::socket(AF_INET6, SOCK_STREAM, 0);
        // Zero turns IPV6_V6ONLY off, so this one socket also takes IPv4 connections through
        // mapped addresses; without it an IPv4 listener could still bind the same port and the
        // port would not count as held on every address.
        int no = 0;
        ::setsockopt(m_socket, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
        // Value-initialised, so the port and flow fields are 0; port 0 is what makes the kernel
        // pick the port.
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_any;
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_socket, 1);
        // getsockname reads length as the buffer size and writes back the size it filled.
        socklen_t length = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        // The port comes back in network byte order; ntohs turns it into the number a user would
        // type, e.g. the bytes 0x1F 0x90 become 8080.
        port = ntohs(address.sin6_port);
    }
    // Closes the socket when the holder goes out of scope, unless release already did.
    ~HeldPort() { release(); }
    // Can be called more than once: after the first close m_socket is -1 and later calls do
    // nothing. Tests call it to free the port while still reading port afterwards.
    void release()
    {
        if (m_socket >= 0) {
            ::close(m_socket);
            m_socket = -1;
        }
    }

    // 0 until the constructor reads back the port the kernel chose; it keeps its value after
    // release.
    std::uint16_t port = 0;

private:
    // -1 means no socket is held.
    int m_socket = -1;
};

/** A port nobody listens on now. */
std::uint16_t freePort()
{
    // The probe holds the port only inside this function; its destructor closes the socket on
    // return, so the number is free when handed back but nothing keeps it reserved afterwards.
    HeldPort probe;
    return probe.port;
}

// Looks a child up by its object name through the whole widget tree below screen; the result is
// null when no child of type View has that name.
template <class View>
View* view(QWidget& screen, const char* name)
{
    return screen.findChild<View*>(QString::fromLatin1(name));
}

// Qt Test runs each private slot as a test function, calls init before each one, and fills a
// function's data rows from the slot of the same name ending in _data.
class ForwardEditorTest : public QObject {
    Q_OBJECT

private:
    /** The frame, its user signed in with m_ports and m_deviceLimit. */
    std::unique_ptr<Frame> makeFrame(bool admin = true)
    {
        // The setup callback reads m_ports and m_deviceLimit through this when it runs, so a test
        // must set them before calling makeFrame. admin becomes what the fake world answers when
        // the editor asks whether the user is an administrator.
        return std::make_unique<Frame>(app::mainScreenRegistry(), [this, admin](FakeWorld& world) {
            world.admin = admin;
            signInWithPorts(m_ports, m_deviceLimit);
        });
    }

    // Reset to an empty field by init; an empty field means the account has no list of allowed
    // ports.
    JsonField m_ports;       // the account's allowed ports
    // Empty unless a test sets it; theLimitHeaderIsNoDevice sets 1 to get the over-limit header
    // row.
    JsonField m_deviceLimit;

    /** An editor over three cached devices (serials SN-0 to SN-2), shown once its list has arrived. */
    app::PortEditViewController& openEditor(Frame& frame, std::size_t rows = 3)
    {
        // Navigating returns the controller shown; qobject_cast gives null if it is not a
        // PortEditViewController.
        auto* editor = qobject_cast<app::PortEditViewController*>(frame.windows().goToControllerWithName(kPortEdit));
        // Settles the frame until the list holds rows entries; rows counts every row, header
        // included, which is why the limit test passes 4.
        const bool arrived = settleUntil(frame, [&] { return editor->deviceList().devices().size() == rows; });
        // A warning instead of QVERIFY, because Qt's check macros return from the function on
        // failure and cannot be used in a function that returns a reference. The checks that
        // follow then fail on the missing devices.
        if (!arrived) {
            qWarning("the device list did not arrive");
        }
        return *editor;
    }

    // The texts are set as given, spaces and line breaks included, so the editor's own trimming is
    // what the tests exercise.
    void fill(app::PortEditViewController& editor, const QString& remote, const QString& local)
    {
        view<QLineEdit>(editor, "remotePortView")->setText(remote);
        view<QLineEdit>(editor, "localPortView")->setText(local);
    }

    /** Presses assign; returns the alert's text (empty when none showed). */
    QString assign(Frame& frame, app::PortEditViewController& editor)
    {
        // Settling after the click lets posted work run so that any alert, a sent command or a
        // change of screen has happened before the checks.
        view<QPushButton>(editor, "assignnButton")->click();
        settle(frame);
        // Null when assign showed no alert; pressing Ok on one that did keeps it from blocking the
        // next step.
        QMessageBox* alert = shownBox(frame);
        if (!alert) {
            return {};
        }
        const QString message = alert->text();
        answerBox(frame, *alert, QMessageBox::Ok);
        return message;
    }

    /** The remote-port controls show what the row of allowedPorts_data expects. */
    void verifyRemotePortControls(app::PortEditViewController& editor)
    {
        // QFETCH reads the current data row, so this helper only works inside test functions whose
        // _data slot declares all six columns, as allowedPorts_data does.
        QFETCH(bool, textField);
        QFETCH(bool, dropdown);
        QFETCH(QStringList, items);
        QFETCH(bool, upgrade);
        QFETCH(bool, assignEnabled);
        QFETCH(bool, prompt);
        // isVisible is true only when the widget and all its ancestors are shown, which is why the
        // callers show the window first.
        QCOMPARE(view<QLineEdit>(editor, "remotePortView")->isVisible(), textField);
        QCOMPARE(view<QComboBox>(editor, "remotePortComboBox")->isVisible(), dropdown);
        // The controller's own flag must agree with the widget that is visible.
        QCOMPARE(editor.useRemotePortDropdown(), dropdown);
        QStringList shownItems;
        for (int i = 0; i < view<QComboBox>(editor, "remotePortComboBox")->count(); ++i) {
            shownItems.append(view<QComboBox>(editor, "remotePortComboBox")->itemText(i));
        }
        // Rows without a dropdown expect an empty list, so the combo box must also be left without
        // items.
        QCOMPARE(shownItems, items);
        QCOMPARE(view<QWidget>(editor, "upgradeBox")->isVisible(), upgrade);
        QCOMPARE(view<QPushButton>(editor, "assignnButton")->isEnabled(), assignEnabled);
        QCOMPARE(view<QLabel>(editor, "portsPromptView")->isVisible(), prompt);
    }

private slots:
    void init()
    {
        // Each test starts from three cached devices and one stored forward, OTHER on SN-1 with
        // local port 7022; that port feeds the already-assigned row of everyMessage, and OTHER is
        // why saved sets hold two records.
        cacheDevices(numberedDevices(3));
        m_ports = JsonField();
        m_deviceLimit = JsonField();
        storeForwards({{"OTHER", forwardRecord("OTHER", "device 1", "SN-1", "22", "7022")}});
    }

    void everyMessage_data()
    {
        // Any row below 0 skips the device choice, so assign meets no chosen device.
        QTest::addColumn<int>("deviceRow"); // -1: none chosen
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("message");
        const QString noDevice = QStringLiteral("Please select a device to assign.");
        const QString badRemote = QStringLiteral("Please provide valid remote port number.");
        const QString badLocal = QStringLiteral("Please provide valid local port number.");
        QTest::newRow("no device, empty ports") << -1 << QString() << QString() << noDevice;
        QTest::newRow("remote empty") << 0 << QString() << QStringLiteral("8022") << badRemote;
        QTest::newRow("remote with a word") << 0 << QStringLiteral("abc 22") << QStringLiteral("8022") << badRemote;
        // 99999 is above 65535, the largest port number.
        QTest::newRow("remote too big") << 0 << QStringLiteral("99999") << QStringLiteral("8022") << badRemote;
        // 0 and negative numbers are refused the same way as text that is no number at all.
        QTest::newRow("remote zero") << 0 << QStringLiteral("0") << QStringLiteral("8022") << badRemote;
        QTest::newRow("remote negative") << 0 << QStringLiteral("-22") << QStringLiteral("8022") << badRemote;
        QTest::newRow("local with a word") << 0 << QStringLiteral("22") << QStringLiteral("22abc") << badLocal;
        // 65536 is one past the largest port, so the check has to bound the number and not just
        // parse it.
        QTest::newRow("local too big") << 0 << QStringLiteral("22") << QStringLiteral("65536") << badLocal;
        QTest::newRow("local fraction") << 0 << QStringLiteral("22") << QStringLiteral("80.5") << badLocal;
        // The padding shows the text is trimmed before it is compared with other forwards' local
        // ports: " 7022 " still matches OTHER's 7022.
        QTest::newRow("local of another forward")
            << 0 << QStringLiteral("22") << QStringLiteral(" 7022 ") << QStringLiteral("This local port is already assigned.");
    }

    void everyMessage()
    {
        QFETCH(int, deviceRow);
        QFETCH(QString, remote);
        QFETCH(QString, local);
        QFETCH(QString, message);
        const auto made = makeFrame();
        Frame& frame = *made;
        app::PortEditViewController& editor = openEditor(frame);
        if (deviceRow >= 0) {
            editor.tableViewSelectionDidChange(deviceRow);
        }
        fill(editor, remote, local);
        QCOMPARE(assign(frame, editor), message);
        // Every row fails a check, so no command reaches the daemon and the editor stays open with
        // the text as typed.
        QVERIFY(frame.world.daemon.commands.empty());
        QCOMPARE(frame.currentScreen(), QString(kPortEdit));
        QCOMPARE(view<QLineEdit>(editor, "localPortView")->text(), local); // left as typed
    }

    void aNewForwardIsSavedUnderANewKey()
    {
        const auto made = makeFrame();
        Frame& frame = *made;
        app::PortEditViewController& editor = openEditor(frame);
        // Row 2 is the device with serial SN-2, which the saved record must name.
        editor.tableViewSelectionDidChange(2);
        // A port nobody listens on, so the editor's local-port probe passes.
        const std::uint16_t port = freePort();
        // The space and line break around both values must not reach the saved record: it holds
        // "22" and the bare number.
        fill(editor, QStringLiteral(" 22\n"), QStringLiteral(" %1 ").arg(port));
        QCOMPARE(assign(frame, editor), QString());

        QCOMPARE(frame.world.daemon.commands.size(), 1u);
        const Json sent = lastForwardsSent(frame);
        // The whole set of forwards is sent, the untouched OTHER plus the new record.
        QCOMPARE(sent.size(), 2u);
        QVERIFY(sent.contains("OTHER"));
        for (const auto& [key, record] : sent.items()) {
            if (key == "OTHER") {
                continue;
            }
            // The new key must be a UUID written in upper-case hexadecimal; the expression is
            // static, so it is compiled once.
            static const QRegularExpression uuid(
                QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
            QVERIFY2(uuid.match(QString::fromStdString(key)).hasMatch(), key.c_str());
            QVERIFY(record["id"] == Json(key));
            // Ports are saved as strings, not numbers.
            QVERIFY(record["local_port"] == Json(std::to_string(port)));
            QVERIFY(record["remote_port"] == Json("22"));
            QVERIFY(record["is_unrestricted"] == Json(false)); // the switch is on: this computer only
            QVERIFY(record["device"]["serial"] == Json("SN-2"));
        }
        // After saving, the editor sends one settings-changed notice to the daemon and returns to
        // the device list.
        QCOMPARE(frame.world.daemon.settingsChangedNotices, 1);
        QCOMPARE(frame.currentScreen(), QString(kDevices));
    }

    void aChangeTheDaemonDoesNotStoreStaysInTheEditor()
    {
        const auto made = makeFrame();
        Frame& frame = *made;
        app::PortEditViewController& editor = openEditor(frame);
        editor.tableViewSelectionDidChange(2);
        const QString port = QString::number(freePort());
        fill(editor, QStringLiteral("22"), port);
        // A stopped fake daemon still records the command but stores nothing and never announces a
        // change.
        frame.world.daemon.stopped = true;

        QCOMPARE(assign(frame, editor), QString()); // the daemon has a while to store it
        // A second press while the first change is unanswered sends nothing, so commands stays at
        // one.
        QCOMPARE(assign(frame, editor), QString()); // one change at a time
        QCOMPARE(frame.world.daemon.commands.size(), 1u);
        QCOMPARE(frame.currentScreen(), QString(kPortEdit));
        // Advancing the queue by the store timeout is what brings up the alert; until then the
        // editor waits without any message.
        frame.queue.advance(app::DaemonLink::kStoreTimeout);
        QMessageBox* alert = shownBox(frame);
        QVERIFY(alert);
        QCOMPARE(alert->text(),
                 QStringLiteral("VantrelDaemon does not answer, so the change is not stored. Start it and try again."));
        answerBox(frame, *alert, QMessageBox::Ok);
        QCOMPARE(frame.currentScreen(), QString(kPortEdit));
        QCOMPARE(view<QLineEdit>(editor, "localPortView")->text(), port);

        // With the daemon answering again, the same filled editor saves, and storage holds both
        // forwards.
        frame.world.daemon.stopped = false;
        QCOMPARE(assign(frame, editor), QString());
        QCOMPARE(frame.currentScreen(), QString(kDevices));
        QCOMPARE(SecureStorage::sharedStorage().getData().size(), 2u);
    }

    void theSwitchOffMakesItUnrestricted()
    {
        const auto made = makeFrame();
        Frame& frame = *made;
        app::PortEditViewController& editor = openEditor(frame);
        editor.tableViewSelectionDidChange(0);
        fill(editor, QStringLiteral("22"), QString::number(freePort()));
        // The switch starts checked, which saves is_unrestricted as false; unchecking it must save
        // true.
        view<QCheckBox>(editor, "unrestrictedSwitch")->setChecked(false);
        QCOMPARE(assign(frame, editor), QString());
        const Json sent = lastForwardsSent(frame);
        for (const auto& [key, record] : sent.items()) {
            if (key != "OTHER") {
                QVERIFY(record["is_unrestricted"] == Json(true));
            }
        }
    }

    void allowedPorts_data()
    {
        QTest::addColumn<QString>("ports"); // JSON; empty: no list
        QTest::addColumn<bool>("textField");
        QTest::addColumn<bool>("dropdown");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<bool>("upgrade");
        QTest::addColumn<bool>("assignEnabled");
        QTest::addColumn<bool>("prompt");
        // With no list the remote port is typed, assign stays enabled and the prompt shows.
        QTest::newRow("no list") << QString() << true << false << QStringList{} << false << true << true;
        // An empty list allows no port: assign is disabled and the upgrade box is offered instead.
        QTest::newRow("empty: none") << QStringLiteral("[]") << true << false << QStringList{} << true << false << false;
        // A list of just -1 behaves like having no list.
        QTest::newRow("-1: any") << QStringLiteral("[-1]") << true << false << QStringList{} << false << true << true;
        // A real list turns the text field into a dropdown of exactly those ports, with the
        // upgrade box still shown.
        QTest::newRow("listed") << QStringLiteral("[22, 80]") << false << true << QStringList{"22", "80"} << true
                                << true << false;
    }

    void allowedPorts()
    {
        QFETCH(QString, ports);
        // Each row's JSON is expected to parse; the result is dereferenced without a check.
        m_ports = ports.isEmpty() ? JsonField() : *parseJson(ports.toStdString());
        const auto made = makeFrame();
        Frame& frame = *made;
        // Shown so isVisible reflects the controls; hidden again so the next row starts from a
        // hidden window.
        frame.windows().window().show();
        app::PortEditViewController& editor = openEditor(frame);
        verifyRemotePortControls(editor);
        frame.windows().window().hide();
    }

    // Reuses the same rows: after a change of ports the controls must end up as if the editor had
    // opened with the new ports.
    void grantsChangeUnderTheOpenEditor_data() { allowedPorts_data(); }

    void grantsChangeUnderTheOpenEditor()
    {
        QFETCH(QString, ports);
        m_ports = *parseJson("[443]");
        const auto made = makeFrame();
        Frame& frame = *made;
        frame.windows().window().show();
        app::PortEditViewController& editor = openEditor(frame);

        // The new ports arrive while the editor is open; updateDevices with the unchanged device
        // list is what makes the editor re-apply its remote-port controls.
        signInWithPorts(ports.isEmpty() ? JsonField() : *parseJson(ports.toStdString())); // a profile refresh
        DevicesLoader::DeviceList refreshed = editor.deviceList().devices();
        editor.updateDevices(refreshed);
        verifyRemotePortControls(editor);
        frame.windows().window().hide();
    }

    void theDropdownGivesTheRemotePort()
    {
        m_ports = Json::array({22, 80});
        const auto made = makeFrame();
        Frame& frame = *made;
        app::PortEditViewController& editor = openEditor(frame);
        editor.tableViewSelectionDidChange(0);
        view<QComboBox>(editor, "remotePortComboBox")->setCurrentIndex(1);
        // The remote port comes from the dropdown, so the empty, hidden text field must not be
        // checked.
        fill(editor, QString(), QString::number(freePort())); // the hidden text field is not checked
        QCOMPARE(assign(frame, editor), QString());
        const Json sent = lastForwardsSent(frame);
        for (const auto& [key, record] : sent.items()) {
            if (key != "OTHER") {
                QVERIFY(record["remote_port"] == Json("80"));
            }
        }
    }

    void upgradeOpensTheCheckout()
    {
        m_ports = Json::array();
        const auto made = makeFrame();
        Frame& frame = *made;
        app::PortEditViewController& editor = openEditor(frame);
        // The account allows no ports, so the upgrade button is shown; clicking it opens exactly
        // one page in the browser.
        view<QPushButton>(editor, "upgradeButton")->click();
        QCOMPARE(frame.world.openedUrls.size(), 1u);
        QVERIFY(QString::fromStdString(frame.world.openedUrls[0]).endsWith(QStringLiteral("/subscriptions/checkout/")));
    }

    void anEditKeepsItsKeyAndUnknownMembers()
    {
        Json stored = {{"OTHER", forwardRecord("OTHER", "device 1", "SN-1", "22", "7022")},
                       {"MINE", forwardRecord("MINE", "old name", "SN-2", "80", "7080")}};
        // A member the editor does not know must pass through an edit unchanged.
        stored["MINE"]["note"] = "written by a newer version";
        storeForwards(stored);
        m_ports = Json::array({22, 80});
        const auto made = makeFrame();
        Frame& frame = *made;
        app::DevicesViewController& list = showList(frame);
        list.cellClicked(0); // MINE comes first
        list.onEditClick();
        auto& editor = *qobject_cast<app::PortEditViewController*>(frame.windows().currentController());
        QVERIFY(settleUntil(frame, [&] { return editor.deviceList().devices().size() == 3; }));
        // The editor is filled from the record being edited: its local port, its remote port
        // chosen in the dropdown and its device.
        QCOMPARE(view<QLineEdit>(editor, "localPortView")->text(), QStringLiteral("7080"));
        QCOMPARE(view<QComboBox>(editor, "remotePortComboBox")->currentText(), QStringLiteral("80"));
        QCOMPARE(textOf(editor.selectedDevice()->msgSerial), std::optional<std::string>("SN-2"));

        // Keeping its own local port passes: the daemon listens on it for this very forward.
        QCOMPARE(assign(frame, editor), QString());
        const Json sent = lastForwardsSent(frame);
        QCOMPARE(sent.size(), 2u);
        QVERIFY(sent["MINE"]["note"] == Json("written by a newer version"));
        QVERIFY(sent["MINE"]["local_port"] == Json("7080"));
        QVERIFY(sent["MINE"]["device"]["name"] == Json("device 2")); // the fresh record of the chosen device
    }

    void theLimitHeaderIsNoDevice()
    {
        m_deviceLimit = 1;
        const auto made = makeFrame();
        Frame& frame = *made;
        // With a limit of 1, the first device is followed by a header row and then the devices
        // beyond the limit.
        app::PortEditViewController& editor = openEditor(frame, 4); // device, header, two devices beyond the limit
        QVERIFY(editor.deviceList().devices()[1].isOversubscribeHeader);
        // No item flags, so the header can be neither selected nor enabled.
        QCOMPARE(editor.deviceList().flags(editor.deviceList().index(1, 0)), Qt::NoItemFlags);
        QCOMPARE(editor.deviceList().index(1, 0).data().toString(), QStringLiteral("Beyond your plan's device limit"));
        // Clicking the header row chooses no device, so assign answers as if nothing were chosen.
        editor.tableViewSelectionDidChange(1);
        QVERIFY(!editor.selectedDevice());
        fill(editor, QStringLiteral("22"), QString::number(freePort()));
        QCOMPARE(assign(frame, editor), QStringLiteral("Please select a device to assign."));
    }

    void theChosenDeviceSurvivesASearch()
    {
        const auto made = makeFrame();
        Frame& frame = *made;
        app::PortEditViewController& editor = openEditor(frame);
        editor.tableViewSelectionDidChange(2); // SN-2
        // Typing the search narrows the list to one row, which no longer shows SN-2; the choice
        // must still be kept.
        QTest::keyClicks(view<QLineEdit>(editor, "searchView"), QStringLiteral("device 0"));
        QVERIFY(settleUntil(frame, [&] { return editor.deviceList().devices().size() == 1; }));
        fill(editor, QStringLiteral("22"), QString::number(freePort()));
        QCOMPARE(assign(frame, editor), QString());
        const Json sent = lastForwardsSent(frame);
        for (const auto& [key, record] : sent.items()) {
            if (key != "OTHER") {
                QVERIFY(record["device"]["serial"] == Json("SN-2"));
            }
        }
    }

    void aSecondClickUnchooses()
    {
        const auto made = makeFrame();
        Frame& frame = *made;
        app::PortEditViewController& editor = openEditor(frame);
        // A chosen row is drawn in its own background colour.
        editor.tableViewSelectionDidChange(1);
        QCOMPARE(editor.deviceList().index(1, 0).data(Qt::BackgroundRole).value<QBrush>().color().name(),
                 QStringLiteral("#a8d2e3"));
        // Clicking the chosen row again clears the choice, and its background goes back to white;
        // row 0 keeps its own colour throughout.
        editor.tableViewSelectionDidChange(1);
        QVERIFY(!editor.selectedDevice());
        QCOMPARE(editor.deviceList().index(1, 0).data(Qt::BackgroundRole).value<QBrush>().color().name(),
                 QStringLiteral("#ffffff"));
        QCOMPARE(editor.deviceList().index(0, 0).data(Qt::BackgroundRole).value<QBrush>().color().name(),
                 QStringLiteral("#d8d8d8"));
        QCOMPARE(editor.deviceList().index(0, 2).data().toString(), QStringLiteral("Online"));
    }

    void aBusyLocalPortIsRefusedAndNoListenerStays()
    {
        const auto made = makeFrame();
        Frame& frame = *made;
        app::PortEditViewController& editor = openEditor(frame);
        editor.tableViewSelectionDidChange(0);
        // Held by this process, so the editor's probe cannot listen on this port.
        HeldPort held;
        fill(editor, QStringLiteral("22"), QString::number(held.port));
        QCOMPARE(assign(frame, editor), QStringLiteral("This local port is in use or restricted."));
        QVERIFY(frame.world.daemon.commands.empty());
        held.release();
        // After the holder closes, the port is free again, which shows the refused probe left no
        // socket of its own listening on it.
        QVERIFY(SocketPortProbe().canListen(held.port).ok()); // the refused probe left nothing listening

        const std::uint16_t port = freePort();
        fill(editor, QStringLiteral("22"), QString::number(port));
        QCOMPARE(assign(frame, editor), QString());
        // The probe that passed also closed its test socket before the editor went on.
        QVERIFY(SocketPortProbe().canListen(port).ok()); // nor did the one that passed
    }

    void theAdminGateComesLast()
    {
        // The user is not an administrator; the fake world answers the prompt with Dismissed
        // unless grantsAdmin is set.
        const auto made = makeFrame(false);
        Frame& frame = *made;
        app::PortEditViewController& editor = openEditor(frame);
        editor.tableViewSelectionDidChange(0);
        fill(editor, QStringLiteral("22"), QString::number(freePort()));
        // All checks pass before the prompt comes up; a dismissed prompt shows no alert, sends
        // nothing and stays in the editor.
        QCOMPARE(assign(frame, editor), QString());
        QCOMPARE(frame.world.adminPrompts, 1);
        QVERIFY(frame.world.daemon.commands.empty()); // refused: nothing saved, no message, still here
        QCOMPARE(frame.currentScreen(), QString(kPortEdit));

        frame.world.grantsAdmin = true;
        // Once the prompt is granted, the same filled editor saves and returns to the device list.
        QCOMPARE(assign(frame, editor), QString());
        QCOMPARE(frame.world.daemon.commands.size(), 1u);
        QCOMPARE(frame.currentScreen(), QString(kDevices));
    }
};

} // namespace

// The test class lives in an anonymous namespace, so this function is how code outside this file
// gets an instance.
std::unique_ptr<QObject> makeForwardEditorTest()
{
    return std::make_unique<ForwardEditorTest>();
}

} // namespace vantrel::testing

#include "ForwardEditorTest.moc"
