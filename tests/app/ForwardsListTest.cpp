// The forwards list: rows from the forwards file, search, check marks, the buttons and their admin gate,
// removal, export and import through the daemon, the live state of each forward, the keyboard.

#include "tests/app/ForwardsFixture.h"
#include "tests/app/FrameTests.h"

#include "tests/support/TempDirectory.h"

#include "app/Screens.h"
#include "app/UI/Views/Fade.h"

#include "platform/AtomicFile.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace vantrel::testing {
namespace {

using namespace app::screens;

// Keys in the order the file lists them.
Json threeForwards()
{
    // Rows 0, 1 and 2 in the tests are A-1, B-2 and C-3. Two names contain "pi" in different
    // cases, and two serials start with CRV while no name contains it, which is what the search
    // cases rely on.
    return {{"A-1", forwardRecord("A-1", "Kitchen Pi", "CRV-KITCHEN", "22", "8022")},
            {"B-2", forwardRecord("B-2", "garage pi", "CRV-GARAGE", "80", "8080")},
            {"C-3", forwardRecord("C-3", "Office", "PI-OFFICE", "5901", "5901")}};
}

// The names of the rows the list holds at this moment, after any search filter, in order; a
// missing name becomes an empty string.
QStringList deviceNames(const app::DevicesViewController& list)
{
    QStringList names;
    for (const DevicePortAssociation& forward : list.associations()) {
        names.append(QString::fromStdString(textOf(forward.device.msgName).value_or("")));
    }
    return names;
}

int checkedCount(const app::DevicesViewController& list)
{
    int count = 0;
    for (const DevicePortAssociation& forward : list.associations()) {
        count += forward.isSelected ? 1 : 0;
    }
    return count;
}

// Clearing and then typing key by key makes the list react to each keystroke as it would for a
// user; an empty text only clears the field.
void typeSearch(app::DevicesViewController& list, const QString& text)
{
    auto* search = list.findChild<QLineEdit*>(QStringLiteral("searchInputView"));
    search->clear();
    QTest::keyClicks(search, text);
}

// The display text comes from the table's model, so it matches what the row draws.
QString cellText(const app::DevicesViewController& list, int row, int column)
{
    const auto* table = list.findChild<QTableView*>(QStringLiteral("tableView"));
    return table->model()->index(row, column).data().toString();
}

class ForwardsListTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init before each test function, so every test, including each data row, starts
    // from the three forwards even if an earlier test changed the file.
    void init() { storeForwards(threeForwards()); }

    void searchMatchesDeviceNamesInAnyCase_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("no filter") << QString() << QStringList{"Kitchen Pi", "garage pi", "Office"};
        // "PI" matches "Kitchen Pi" and "garage pi" regardless of case, but not "Office".
        QTest::newRow("capitals") << QStringLiteral("PI") << QStringList{"Kitchen Pi", "garage pi"};
        QTest::newRow("serial not searched") << QStringLiteral("kitchen") << QStringList{"Kitchen Pi"};
        // "CRV" occurs in two serials and in no name, so no row matches and the notice appears.
        QTest::newRow("only in a serial") << QStringLiteral("CRV") << QStringList{};
    }

    void searchMatchesDeviceNamesInAnyCase()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, shown);
        Frame frame;
        app::DevicesViewController& list = showList(frame);
        typeSearch(list, filter);
        QCOMPARE(deviceNames(list), shown);
        // The no-result label is visible exactly when no row is shown.
        QCOMPARE(!list.findChild<QLabel*>(QStringLiteral("noResultBox"))->isHidden(), shown.isEmpty());
    }

    void rowsShowTheForwards()
    {
        Frame frame;
        app::DevicesViewController& list = showList(frame);
        using Cell = app::AssociationCell;
        QCOMPARE(cellText(list, 0, Cell::DeviceName), QStringLiteral("Kitchen Pi"));
        QCOMPARE(cellText(list, 0, Cell::Serial), QStringLiteral("CRV-KITCHEN"));
        QCOMPARE(cellText(list, 0, Cell::RemotePort), QStringLiteral("22"));
        QCOMPARE(cellText(list, 0, Cell::LocalPort), QStringLiteral("8022"));
    }

    void anEmptyFileShowsTheNotice()
    {
        // An empty object overrides the three forwards that init stored.
        storeForwards(Json::object());
        Frame frame;
        app::DevicesViewController& list = showList(frame);
        QVERIFY(list.associations().empty());
        // With no forwards the notice takes the table's place: the label is shown and the table is
        // hidden.
        QVERIFY(!list.findChild<QLabel*>(QStringLiteral("noResultBox"))->isHidden());
        QVERIFY(list.findChild<QTableView*>(QStringLiteral("tableView"))->isHidden());
    }

    void rowColours_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("colour");
        // Unchecked rows alternate between two colours by parity, and checking a row switches it
        // to a second, darker pair that keeps the alternation.
        QTest::newRow("even") << 0 << false << QStringLiteral("#ffffff");
        QTest::newRow("odd") << 1 << false << QStringLiteral("#f0f0f0");
        QTest::newRow("even, checked") << 0 << true << QStringLiteral("#a8d2e3");
        QTest::newRow("odd, checked") << 1 << true << QStringLiteral("#97c1d2");
    }

    void rowColours()
    {
        QFETCH(int, row);
        QFETCH(bool, checked);
        QFETCH(QString, colour);
        Frame frame;
        app::DevicesViewController& list = showList(frame);
        if (checked) {
            list.cellClicked(row);
        }
        const auto* table = list.findChild<QTableView*>(QStringLiteral("tableView"));
        // Every column of the row must carry the same background colour, not only the first.
        for (int column = 0; column < app::AssociationCell::ColumnCount; ++column) {
            const QBrush background = table->model()->index(row, column).data(Qt::BackgroundRole).value<QBrush>();
            QCOMPARE(background.color().name(), colour);
        }
    }

    void reloadsClearTheCheckMarks()
    {
        Frame frame;
        frame.windows().window().show(); // so that returning to the list is an appearance
        app::DevicesViewController& list = showList(frame);
        // Checking all marks the three rows; the search below then clears the marks even though
        // two rows still match "pi".
        list.didCheckAll(true);
        QCOMPARE(checkedCount(list), 3);
        typeSearch(list, QStringLiteral("pi"));
        QCOMPARE(checkedCount(list), 0);

        // The daemon's notice shows the whole list again, though the search field still holds its text.
        list.cellClicked(0);
        // The settings-changed notice reloads the full list of three and clears the marks, while
        // the search field keeps its text.
        frame.world.daemon.announceSettingsChanged();
        QCOMPARE(checkedCount(list), 0);
        QCOMPARE(list.associations().size(), 3u);
        QCOMPARE(list.findChild<QLineEdit*>(QStringLiteral("searchInputView"))->text(), QStringLiteral("pi"));

        // Back from the editor.
        list.cellClicked(1);
        // Going to the editor and back to the list also clears the mark set just before.
        frame.windows().goToControllerWithName(kPortEdit);
        frame.windows().goToDefaultController();
        QCOMPARE(checkedCount(list), 0);
        // Hidden again so that later tests start with the window hidden.
        frame.windows().window().hide();
    }

    void buttonStates_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<int>("checked");
        QTest::addColumn<bool>("editEnabled");
        QTest::addColumn<bool>("removeEnabled");
        QTest::addColumn<double>("editOpacity");
        QTest::addColumn<double>("removeOpacity");
        QTest::addColumn<double>("exportOpacity");
        // For an admin, the buttons follow the checks: Edit needs exactly one checked row and
        // Remove at least one, and each is faded to 0.5 while disabled; export and import stay at
        // full opacity.
        QTest::newRow("admin, none") << true << 0 << false << false << 0.5 << 0.5 << 1.0;
        QTest::newRow("admin, one") << true << 1 << true << true << 1.0 << 1.0 << 1.0;
        QTest::newRow("admin, two") << true << 2 << false << true << 0.5 << 1.0 << 1.0;
        // For a non-admin, Edit and Remove stay enabled at every count; Edit is drawn at full
        // opacity only with exactly one check, and Remove, export and import are always faded.
        QTest::newRow("user, none") << false << 0 << true << true << 0.5 << 0.5 << 0.5;
        QTest::newRow("user, one") << false << 1 << true << true << 1.0 << 0.5 << 0.5;
        QTest::newRow("user, two") << false << 2 << true << true << 0.5 << 0.5 << 0.5;
    }

    void buttonStates()
    {
        QFETCH(bool, admin);
        QFETCH(int, checked);
        QFETCH(bool, editEnabled);
        QFETCH(bool, removeEnabled);
        QFETCH(double, editOpacity);
        QFETCH(double, removeOpacity);
        QFETCH(double, exportOpacity);
        // The setup lambda sets the fake world's admin answer before the screens are built.
        Frame frame(app::mainScreenRegistry(), [=](FakeWorld& world) { world.admin = admin; });
        app::DevicesViewController& list = showList(frame);
        for (int row = 0; row < checked; ++row) {
            list.cellClicked(row);
        }
        const auto button = [&](const char* name) { return list.findChild<QPushButton*>(QString::fromLatin1(name)); };
        QCOMPARE(button("buttonEdit")->isEnabled(), editEnabled);
        QCOMPARE(button("buttonRemove")->isEnabled(), removeEnabled);
        QVERIFY(button("buttonAdd")->isEnabled());
        // Opacity is read from each button's parent widget, which is what gets faded.
        QCOMPARE(app::opacityOf(*button("buttonEdit")->parentWidget()), editOpacity);
        QCOMPARE(app::opacityOf(*button("buttonRemove")->parentWidget()), removeOpacity);
        QCOMPARE(app::opacityOf(*button("buttonExport")->parentWidget()), exportOpacity);
        QCOMPARE(app::opacityOf(*button("buttonImport")->parentWidget()), exportOpacity);
    }

    void editOpensTheLastCheckedForward()
    {
        // A non-admin world is used because with two checks an admin's Edit button is disabled
        // (see buttonStates), while a non-admin's stays clickable.
        Frame frame(app::mainScreenRegistry(), [](FakeWorld& world) { world.admin = false; });
        app::DevicesViewController& list = showList(frame);
        list.cellClicked(2);
        list.cellClicked(0);
        // With rows 2 and then 0 checked, the selected forward is C-3, and the editor opens on its
        // local port 5901.
        QCOMPARE(textOf(list.selectedForward()->ID), std::optional<std::string>("C-3"));
        list.findChild<QPushButton*>(QStringLiteral("buttonEdit"))->click();
        QCOMPARE(frame.currentScreen(), QString(kPortEdit));
        auto* editor = frame.windows().currentController();
        QCOMPARE(editor->findChild<QLineEdit*>(QStringLiteral("localPortView"))->text(), QStringLiteral("5901"));
    }

    void removeAsksThenSendsTheRest_data()
    {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("kept");
        // The question names the number of forwards, with "service" for one and "services" for
        // more.
        QTest::newRow("one") << QList<int>{1} << QStringLiteral("Are you sure you want to remove 1 forwarded service?")
                             << QStringList{"A-1", "C-3"};
        QTest::newRow("two") << QList<int>{0, 2}
                             << QStringLiteral("Are you sure you want to remove 2 forwarded services?")
                             << QStringList{"B-2"};
    }

    void removeAsksThenSendsTheRest()
    {
        QFETCH(QList<int>, rows);
        QFETCH(QString, question);
        QFETCH(QStringList, kept);
        Frame frame;
        frame.world.daemon.stopped = true; // so the file shows whether the screen writes it
        app::DevicesViewController& list = showList(frame);
        for (int row : rows) {
            list.cellClicked(row);
        }
        list.onRemoveClick();
        QMessageBox* confirmation = shownBox(frame, "removeConfirmation");
        QVERIFY(confirmation);
        QCOMPARE(confirmation->text(), question);
        answerBox(frame, *confirmation, QMessageBox::Ok);

        QStringList sentKeys;
        // lastForwardsSent parses the last command's data, but only when it is a set-data command;
        // its keys are the forwards left after the removal.
        const Json sent = lastForwardsSent(frame);
        for (const auto& [key, record] : sent.items()) {
            sentKeys.append(QString::fromStdString(key));
        }
        QCOMPARE(sentKeys, kept);
        QVERIFY(SecureStorage::sharedStorage().getData() == threeForwards()); // the screen never writes the file
    }

    void aChangeTheDaemonDoesNotStoreIsReported_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("message");
        QTest::newRow("daemon silent") << false
                                       << QStringLiteral("VantrelDaemon does not answer, so the change is not "
                                                         "stored. Start it and try again.");
        QTest::newRow("daemon refuses") << true
                                        << QStringLiteral("VantrelDaemon refused the change: only an admin may "
                                                          "change the forwards");
    }

    void aChangeTheDaemonDoesNotStoreIsReported()
    {
        QFETCH(bool, refused);
        QFETCH(QString, message);
        Frame frame;
        // A refusal comes back as a reply, while a stopped daemon gives no reply at all, which is
        // why the two cases are set up differently.
        if (refused) {
            frame.world.daemon.refusal = "only an admin may change the forwards";
        } else {
            frame.world.daemon.stopped = true;
        }
        app::DevicesViewController& list = showList(frame);
        list.cellClicked(0);
        list.onRemoveClick();
        answerBox(frame, *shownBox(frame, "removeConfirmation"), QMessageBox::Ok);
        if (!refused) {
            // Nothing is reported until the store timeout passes on the main queue's clock, which
            // the next step moves forward by exactly that amount.
            QVERIFY(!shownBox(frame)); // the daemon has a while to store it
            frame.queue.advance(app::DaemonLink::kStoreTimeout);
        }
        QMessageBox* alert = shownBox(frame);
        QVERIFY(alert);
        QCOMPARE(alert->text(), message);
        // The list still shows all three rows, because a removal the daemon did not store is not
        // applied to the list.
        QCOMPARE(deviceNames(list).size(), 3);
    }

    void theAdminGateSaysWhyItDidNotPass_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message"); // empty: none
        // A dismissed prompt shows no message; only a denial and a failure are explained to the
        // user.
        QTest::newRow("prompt closed") << int(platform::AuthorizationStatus::Dismissed) << QString();
        QTest::newRow("refused") << int(platform::AuthorizationStatus::Denied)
                                 << QStringLiteral("This needs an admin's authorisation, and the system refused it: no "
                                                   "admin prompt could be shown, or this account may not ask for it.");
        QTest::newRow("no authority") << int(platform::AuthorizationStatus::Failed)
                                      << QStringLiteral("This needs an admin's authorisation, but the system's "
                                                        "authorisation service (polkit) does not answer.");
    }

    void theAdminGateSaysWhyItDidNotPass()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        Frame frame(app::mainScreenRegistry(), [status](FakeWorld& world) {
            world.admin = false;
            world.adminRefusal = platform::AuthorizationStatus(status);
        });
        app::DevicesViewController& list = showList(frame);
        list.cellClicked(0);
        list.onRemoveClick();
        // A second press while the prompt is pending must not open another one, so only one prompt
        // is counted.
        list.onRemoveClick(); // while the prompt is up
        settle(frame);

        QCOMPARE(frame.world.adminPrompts, 1);
        QMessageBox* alert = shownBox(frame);
        // Compares with an empty text when no alert is shown, which is what the dismissed case
        // expects.
        QCOMPARE(alert ? alert->text() : QString(), message);
        // In no refusal case is the remove confirmation shown.
        QVERIFY(!shownBox(frame, "removeConfirmation"));
    }

    void removeCancelledOrRefusedSendsNothing()
    {
        Frame frame(app::mainScreenRegistry(), [](FakeWorld& world) { world.admin = false; });
        app::DevicesViewController& list = showList(frame);
        list.cellClicked(0);
        list.onRemoveClick(); // the prompt refuses
        settle(frame);
        QCOMPARE(frame.world.adminPrompts, 1);
        QVERIFY(!shownBox(frame, "removeConfirmation"));

        // The fake prompt now grants, so the confirmation appears; cancelling it must leave the
        // daemon without any command from either attempt.
        frame.world.grantsAdmin = true;
        list.onRemoveClick();
        settle(frame);
        QMessageBox* confirmation = shownBox(frame, "removeConfirmation");
        QVERIFY(confirmation);
        answerBox(frame, *confirmation, QMessageBox::Cancel);
        QVERIFY(frame.world.daemon.commands.empty());
    }

    void keyboard()
    {
        Frame frame;
        frame.windows().window().show();
        frame.windows().window().activateWindow();
        // Key events reach the table only in an active window, so the test waits for activation
        // before typing.
        QVERIFY(QTest::qWaitForWindowActive(&frame.windows().window()));
        app::DevicesViewController& list = showList(frame);
        auto* table = list.findChild<QTableView*>(QStringLiteral("tableView"));
        table->setFocus();
        // Makes row 1 current, so Space toggles the check of B-2 and not of another row.
        table->setCurrentIndex(table->model()->index(1, 1));
        QTest::keyClick(table, Qt::Key_Space);
        QCOMPARE(checkedCount(list), 1);
        QVERIFY(list.associations()[1].isSelected);
        // Delete on the table asks to remove the checked rows, here exactly one.
        QTest::keyClick(table, Qt::Key_Delete);
        QMessageBox* confirmation = shownBox(frame, "removeConfirmation");
        QVERIFY(confirmation);
        QCOMPARE(confirmation->text(), QStringLiteral("Are you sure you want to remove 1 forwarded service?"));
        answerBox(frame, *confirmation, QMessageBox::Cancel);

        // The closed box may have held activation, so the window is activated again before typing
        // into the search field.
        frame.windows().window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame.windows().window()));
        auto* search = list.findChild<QLineEdit*>(QStringLiteral("searchInputView"));
        search->setFocus();
        QCOMPARE(QApplication::focusWidget(), search);
        QTest::keyClicks(search, QStringLiteral("gar"));
        QTest::keyClick(search, Qt::Key_Return);
        // Return and Delete stay within the field: no removal is asked for, focus stays in the
        // field, and "gar" still filters to garage pi.
        QTest::keyClick(search, Qt::Key_Delete); // edits the text, removes nothing
        QVERIFY(!shownBox(frame, "removeConfirmation"));
        QCOMPARE(QApplication::focusWidget(), search);
        QCOMPARE(deviceNames(list), QStringList{"garage pi"});
        frame.windows().window().hide();
    }

    void importRefusesWhatIsNoForwards_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("array") << QStringLiteral(R"([{"local_port": "1"}])") << false;
        QTest::newRow("not JSON") << QStringLiteral("local_port=8022") << false;
        QTest::newRow("unrelated object") << QStringLiteral(R"({"name": "my app", "version": 3})") << false;
        QTest::newRow("member without device")
            << QStringLiteral(R"({"K": {"local_port": "8022", "remote_port": "22"}})") << false;
        // An empty object counts as forwards (it clears them), while an object with a member
        // lacking a device is refused.
        QTest::newRow("empty object: no forwards") << QStringLiteral("{}") << true;
        QTest::newRow("forwards")
            << QStringLiteral(R"({"K": {"id": "K", "local_port": "8022", "remote_port": "22", "device": {"serial": "S"}}})")
            << true;
    }

    void importRefusesWhatIsNoForwards()
    {
        QFETCH(QString, content);
        QFETCH(bool, accepted);
        TempDirectory folder;
        const std::string file = (folder / "import.json").string();
        QVERIFY(!platform::writeFileAtomically(file, content.toStdString(), 0600));
        Frame frame;
        app::DevicesViewController& list = showList(frame);
        list.setFileDialogs({.chooseExportFile = {}, .chooseImportFile = [&](QWidget&) { return QString::fromStdString(file); }});
        list.onImportClick();
        settle(frame);
        if (accepted) {
            QCOMPARE(frame.world.daemon.commands.size(), 1u);
            // The accepted file is sent as the command's data exactly as written, not
            // re-serialised.
            QCOMPARE(textOf(frame.world.daemon.commands[0].data), std::optional<std::string>(content.toStdString()));
            QVERIFY(!shownBox(frame));
        } else {
            QVERIFY(frame.world.daemon.commands.empty());
            QMessageBox* alert = shownBox(frame);
            QVERIFY(alert);
            QCOMPARE(alert->text(), QStringLiteral("Invalid settings format."));
            // The refusal alert has a single Ok button.
            QCOMPARE(alert->buttons().size(), 1);
            QCOMPARE(alert->buttons()[0]->text(), QStringLiteral("Ok"));
            answerBox(frame, *alert, QMessageBox::Ok);
        }
    }

    void exportWritesTheStoredText()
    {
        TempDirectory folder;
        const QString file = QString::fromStdString((folder / "CorvaneSettings.json").string());
        Frame frame;
        app::DevicesViewController& list = showList(frame);
        list.setFileDialogs({.chooseExportFile = [&](QWidget&) { return file; }, .chooseImportFile = {}});
        list.onExportClick();
        settle(frame);
        std::string written;
        QVERIFY(!platform::readWholeFile(file.toStdString(), written));
        // The export is byte for byte the stored data string.
        QCOMPARE(written, *SecureStorage::sharedStorage().getDataString());
    }

    void openActionsOfARow()
    {
        Frame frame;
        app::DevicesViewController& list = showList(frame);
        // Collects the labels of a row's action menu, skipping separators, and closes the menu so
        // that each call starts afresh.
        const auto labels = [&list](int row) {
            QStringList texts;
            QMenu* menu = list.openActionsMenu(row);
            for (QAction* action : menu->actions()) {
                if (!action->isSeparator()) {
                    texts << action->text();
                }
            }
            menu->close();
            return texts;
        };
        // Row 0 forwards remote port 22 and gets a terminal action first; row 1 (remote port 80)
        // gets the browser action first and has no extra port entry.
        QCOMPARE(labels(0), (QStringList{"Open terminal", "Copy address", "Open port 22 in the browser"}));
        QCOMPARE(labels(1), (QStringList{"Open in browser", "Copy address"}));
        // There is no row 3, and a menu for it is null.
        QVERIFY(list.openActionsMenu(3) == nullptr);

        // Double-click: the first action. Port 22 opens a terminal that connects through the local port.
        auto* table = list.findChild<QTableView*>(QStringLiteral("tableView"));
        emit table->doubleClicked(table->model()->index(0, app::AssociationCell::DeviceName));
        // A double-click runs the first action: a terminal running ssh to localhost on the
        // forward's local port 8022, not on the remote port.
        QCOMPARE(frame.world.startedPrograms,
                 (std::vector<QStringList>{{"x-terminal-emulator", "-e", "ssh", "-p", "8022", "localhost"}}));

        // A desktop without a terminal program: the user is told, not left waiting.
        frame.world.startsPrograms = false;
        // When starting the program fails, opening the forward shows an alert instead of doing
        // nothing.
        list.openForward(0);
        QMessageBox* alert = shownBox(frame);
        QVERIFY(alert);
        QCOMPARE(alert->text(), QStringLiteral("Could not start x-terminal-emulator to open a terminal."));
        alert->close();
        frame.world.startsPrograms = true;

        // A port marked as a web page opens in the browser from then on.
        QMenu* office = list.openActionsMenu(2);
        // Marking 5901 as a web port changes both the menu and what opening row 2 does from then
        // on.
        office->findChild<QAction*>(QStringLiteral("markWebPort"))->trigger();
        office->close();
        QCOMPARE(labels(2), (QStringList{"Open in browser", "Copy address", "Open port 5901 in the browser"}));
        list.openForward(2);
        QCOMPARE(frame.world.openedUrls, std::vector<std::string>{"http://localhost:5901/"});

        QMenu* garage = list.openActionsMenu(1);
        // The second action is Copy address, which copies localhost together with the local port,
        // 8080 for B-2.
        garage->actions().at(1)->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("localhost:8080"));
        garage->close();
    }

    void liveStateFromTheDaemon()
    {
        Frame frame;
        app::DevicesViewController& list = showList(frame);
        frame.windows().window().show();
        settle(frame);
        const int requested = frame.world.daemon.statusRequests;
        // Showing the window leads to at least one status request; each further interval adds
        // exactly one.
        QVERIFY(requested >= 1);
        frame.queue.advance(app::DevicesViewController::kLiveStateInterval);
        QCOMPARE(frame.world.daemon.statusRequests, requested + 1);

        // Each answer maps forward keys to a state and an optional reason, and each state gets its
        // own wording in the row.
        frame.world.daemon.answerStatus(R"({"A-1": {"state": "listening"},
                                             "B-2": {"state": "failed", "reason": "Address already in use"},
                                             "C-3": {"state": "not allowed", "reason": "the account may not forward remote port 5901"}})");
        settle(frame);
        using Cell = app::AssociationCell;
        QCOMPARE(cellText(list, 0, Cell::State), QStringLiteral("Listening"));
        QCOMPARE(cellText(list, 1, Cell::State), QStringLiteral("Not listening: Address already in use"));
        QCOMPARE(cellText(list, 2, Cell::State),
                 QStringLiteral("Not allowed: the account may not forward remote port 5901"));

        frame.world.daemon.answerStatus(R"({"A-1": {"state": "listening"}})");
        settle(frame);
        // A forward missing from an answer reads Not running, and an answer that cannot be parsed
        // leaves the previous states in place.
        QCOMPARE(cellText(list, 1, Cell::State), QStringLiteral("Not running"));
        frame.world.daemon.answerStatus("not a status");
        settle(frame);
        QCOMPARE(cellText(list, 0, Cell::State), QStringLiteral("Listening"));

        // While the service cannot be reached, the state says so, with the local time it began.
        frame.world.daemon.answerStatus(R"({"A-1": {"state": "listening",
                                                    "service_unreachable_since": "2026-12-13T09:05:41Z"}})");
        settle(frame);
        // The expected time is converted to local time and formatted as HH:mm, so the comparison
        // holds in any time zone.
        const QString since = QDateTime::fromString(QStringLiteral("2026-12-13T09:05:41Z"), Qt::ISODate)
                                  .toLocalTime()
                                  .toString(QStringLiteral("HH:mm"));
        QCOMPARE(cellText(list, 0, Cell::State), QStringLiteral("Listening (service unreachable since %1)").arg(since));
        // The panel's outage label shows the same text, and it hides again once an answer no
        // longer reports the outage.
        const auto* outage = frame.panel().findChild<QLabel*>(QStringLiteral("outageView"));
        QVERIFY(outage && outage->isVisible());
        QCOMPARE(outage->text(), QStringLiteral("service unreachable since %1").arg(since));
        frame.world.daemon.answerStatus(R"({"A-1": {"state": "listening"}})");
        settle(frame);
        QCOMPARE(cellText(list, 0, Cell::State), QStringLiteral("Listening"));
        QVERIFY(!outage->isVisible());

        // A daemon that stops answering: the state is no longer known.
        frame.queue.advance(app::DevicesViewController::kLiveStateInterval * (app::DevicesViewController::kUnansweredLimit + 1));
        QCOMPARE(cellText(list, 0, Cell::State), QStringLiteral("Unknown: the daemon does not answer"));

        // Hidden, the list stops asking.
        frame.windows().window().hide();
        // One interval is advanced first so that a request already due is counted; the next three
        // intervals must add none.
        frame.queue.advance(app::DevicesViewController::kLiveStateInterval);
        const int hidden = frame.world.daemon.statusRequests;
        frame.queue.advance(app::DevicesViewController::kLiveStateInterval * 3);
        QCOMPARE(frame.world.daemon.statusRequests, hidden);
    }
};

} // namespace

// Returns a new instance of the test class, owned by the caller.
std::unique_ptr<QObject> makeForwardsListTest()
{
    return std::make_unique<ForwardsListTest>();
}

} // namespace vantrel::testing

#include "ForwardsListTest.moc"
