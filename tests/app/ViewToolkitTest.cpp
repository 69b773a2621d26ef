// The view toolkit: progress overlay, editing shortcuts, colours, links, the start-typing animation and the
// modal presentation.

#include "tests/app/FrameTests.h"

#include "app/UI/Views/Alert.h"
#include "app/UI/Views/CustomAnimator.h"
#include "app/UI/Views/Fade.h"
#include "app/UI/Views/ModalAnimatedView.h"
#include "app/UI/Views/ProgressHud.h"
#include "app/UI/Views/Utils.h"
#include "app/UI/Views/ViewUtils.h"
#include "app/shell/EditShortcuts.h"
#include "app/shell/Texts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>

namespace vantrel::testing {
namespace {

using app::EditAction;

// Records how often the modal tells its delegate about clicks inside and outside its content, so
// the test can compare the counts after each click or Escape.
class ClickCounter : public app::ModalAnimatedViewDelegate {
public:
    void onClickInside() override { ++inside; }
    void onClickOutside() override { ++outside; }
    int inside = 0;
    int outside = 0;
};

/** Counts the mouse events that reach it. */
class MouseCounter : public QWidget {
public:
    using QWidget::QWidget;
    // Stays 0 while the modal covers this widget; any other value would show mouse input passing
    // through the modal.
    int events = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++events; }
    void mouseReleaseEvent(QMouseEvent*) override { ++events; }
    void wheelEvent(QWheelEvent*) override { ++events; }
};

/** Counts the key presses that reach it. */
class KeyCounter : public QWidget {
public:
    // Parent of the field and the button, so a key press that a child leaves unaccepted propagates
    // here; 0 after a shortcut shows the press was taken.
    int keysSeen = 0;

protected:
    // Counts the press without calling the base class.
    void keyPressEvent(QKeyEvent*) override { ++keysSeen; }
};

// Exercises the view helpers through their visible effects, mostly by polling with QTRY_* until
// animations settle. Each test builds its own top-level widget, so the tests do not share state.
class ViewToolkitTest : public QObject {
    Q_OBJECT

private slots:
    void theOverlayShowsRelabelsAndHides()
    {
        QWidget screen;
        screen.resize(900, 600);
        screen.show();
        // The hud draws over screen, and the checks below read its overlay and its loading view
        // through the hud.
        app::ProgressHud hud(screen);

        hud.setProgressVisible(true, QStringLiteral("Signing in..."), false);
        QVERIFY(hud.loadingHud());
        QCOMPARE(hud.loadingHud()->label().text(), QStringLiteral("Signing in..."));
        QVERIFY(hud.viewLoadingOverlay().isVisible());
        // The overlay covers the whole screen widget, not just the spinner area.
        QCOMPARE(hud.viewLoadingOverlay().geometry(), screen.rect());
        // QTRY_COMPARE polls until the fade-in reaches full opacity or the QTest timeout expires.
        QTRY_COMPARE(app::opacityOf(*hud.loadingHud()), 1.0);

        // With the last argument true on a shown overlay, the old caption stays until it has
        // faded. The new text then appears, and its opacity is back at 1.
        hud.setProgressVisible(true, QStringLiteral("Checking the code..."), true);
        QCOMPARE(hud.loadingHud()->label().text(), QStringLiteral("Signing in...")); // until the caption faded
        QTRY_VERIFY(hud.loadingHud()->captionOpacity() < 0.5);
        QTRY_COMPARE(hud.loadingHud()->label().text(), QStringLiteral("Checking the code..."));
        QCOMPARE(hud.loadingHud()->captionOpacity(), 1.0);

        // QPointer turns null once the overlay is deleted, which tells "still fading out" apart
        // from "removed".
        QPointer<app::ProgressOverlay> overlay = hud.loadingHud();
        hud.setProgressVisible(true, QString(), false); // visible with an empty text hides
        QVERIFY(overlay);                                // fading out first
        QTRY_VERIFY(!overlay);
        QVERIFY(!hud.loadingHud());
        QVERIFY(!hud.viewLoadingOverlay().isVisible());
    }

    void showingAgainWhileHidingKeepsTheOverlay()
    {
        QWidget screen;
        screen.show();
        app::ProgressHud hud(screen);
        hud.setProgressVisible(true, QStringLiteral("One"), false);
        hud.setProgressVisible(false, QString(), false);
        hud.setProgressVisible(true, QStringLiteral("Two"), false);
        QElapsedTimer waited;
        waited.start();
        // Waits for twice kFadeDuration, so any hide still pending from the false call would have
        // finished. The overlay surviving with "Two" shows that the later show cancelled the hide.
        QTRY_VERIFY(waited.elapsed() > 2 * app::ProgressHud::kFadeDuration.count());
        QVERIFY(hud.loadingHud());
        QCOMPARE(hud.loadingHud()->label().text(), QStringLiteral("Two"));
        QVERIFY(hud.viewLoadingOverlay().isVisible());
    }

    void aRelabelWithNothingShownShowsTheOverlay()
    {
        QWidget screen;
        screen.show();
        app::ProgressHud hud(screen);
        // With nothing shown, the last argument true does not wait for an old caption to fade; the
        // overlay appears with the new text at once.
        hud.setProgressVisible(true, QStringLiteral("Loading devices..."), true);
        QVERIFY(hud.loadingHud());
        QVERIFY(hud.viewLoadingOverlay().isVisible());
        QCOMPARE(hud.loadingHud()->label().text(), QStringLiteral("Loading devices..."));
    }

    void theShortcutTable_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("action"); // -1: not intercepted
        const int ctrl = Qt::ControlModifier;
        const int shift = Qt::ShiftModifier;
        QTest::newRow("Ctrl+X") << ctrl << int(Qt::Key_X) << int(EditAction::cut);
        QTest::newRow("Ctrl+C") << ctrl << int(Qt::Key_C) << int(EditAction::copy);
        QTest::newRow("Ctrl+V") << ctrl << int(Qt::Key_V) << int(EditAction::paste);
        QTest::newRow("Ctrl+Z") << ctrl << int(Qt::Key_Z) << int(EditAction::undo);
        QTest::newRow("Ctrl+A") << ctrl << int(Qt::Key_A) << int(EditAction::selectAll);
        QTest::newRow("Ctrl+Shift+Z") << (ctrl | shift) << int(Qt::Key_Z) << int(EditAction::redo);
        // The keypad modifier is disregarded, so Ctrl+C from the keypad still means copy.
        QTest::newRow("Ctrl+C on the keypad") << (ctrl | int(Qt::KeypadModifier)) << int(Qt::Key_C)
                                              << int(EditAction::copy);
        // Adding Shift to C, or adding Alt or Meta, stops the match; Shift only counts together
        // with Z, where it turns undo into redo.
        QTest::newRow("Ctrl+Shift+C") << (ctrl | shift) << int(Qt::Key_C) << -1;
        QTest::newRow("Ctrl+Alt+C") << (ctrl | int(Qt::AltModifier)) << int(Qt::Key_C) << -1;
        QTest::newRow("Ctrl+Meta+C") << (ctrl | int(Qt::MetaModifier)) << int(Qt::Key_C) << -1;
        QTest::newRow("Ctrl+Q") << ctrl << int(Qt::Key_Q) << -1;
        // Without Ctrl nothing is intercepted, even for keys that do match with Ctrl.
        QTest::newRow("C alone") << 0 << int(Qt::Key_C) << -1;
        QTest::newRow("Shift+Z") << shift << int(Qt::Key_Z) << -1;
    }

    void theShortcutTable()
    {
        QFETCH(int, modifiers);
        QFETCH(int, key);
        QFETCH(int, action);
        const std::optional<EditAction> found = app::editActionFor(Qt::KeyboardModifiers(modifiers), key);
        // No action is mapped to -1, so both outcomes compare as plain ints against the data
        // column.
        QCOMPARE(found ? int(*found) : -1, action);
    }

    void shortcutsReachTheFocusedField()
    {
        KeyCounter window;
        auto* field = new QLineEdit(QStringLiteral("forward"), &window);
        auto* button = new QPushButton(QStringLiteral("Other"), &window);
        // A layout built with the window as its parent installs itself as the window's layout, so
        // window.layout() is not null below.
        new QVBoxLayout(&window);
        window.layout()->addWidget(field);
        window.layout()->addWidget(button);
        window.show();
        // Focus and key events are only delivered reliably once the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        field->setFocus();
        // Clears any selection first, so the selection checked below comes from the Ctrl+A press.
        field->deselect();

        // Each step depends on the one before: select all, cut (empties), undo (restores), then
        // Ctrl+Shift+Z redoes the cut.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(field->selectedText(), QStringLiteral("forward"));
        QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(field->text(), QString());
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field->text(), QStringLiteral("forward"));
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(field->text(), QString());

        // Without a text field, undo and redo are taken and do nothing; copy goes its normal way.
        button->setFocus();
        // Resets the counter so only the presses sent below count.
        window.keysSeen = 0;
        for (const auto& [key, modifiers] : {std::pair{Qt::Key_Z, Qt::KeyboardModifiers(Qt::ControlModifier)},
                                             std::pair{Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier}}) {
            QKeyEvent press(QEvent::KeyPress, key, modifiers);
            // sendEvent returns the receiver's result, and isAccepted confirms that the shortcut
            // handling consumed the press even though no text field has focus.
            QVERIFY(QApplication::sendEvent(button, &press));
            QVERIFY(press.isAccepted());
            QCOMPARE(window.keysSeen, 0); // taken, so it never reaches the button's parent
        }
        // Copy is not taken without a text field; the button ignores it, and it propagates to the
        // window, so keysSeen becomes 1.
        QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
        QApplication::sendEvent(button, &copy);
        QCOMPARE(window.keysSeen, 1);
    }

    void hexColours_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        // Gray is the fallback for every row that is not six hex digits after trimming and an
        // optional 0x prefix.
        const QColor gray = app::ViewUtils::gray();
        QTest::newRow("white") << "ffffff" << QColor(255, 255, 255);
        QTest::newRow("lower case") << "97c1d2" << QColor(151, 193, 210);
        QTest::newRow("upper case") << "97C1D2" << QColor(151, 193, 210);
        QTest::newRow("white space around") << "  97c1d2\n" << QColor(151, 193, 210);
        QTest::newRow("0x prefix") << "0x97c1d2" << QColor(151, 193, 210);
        // A leading number sign is not accepted, unlike 0x, so this row falls back to gray.
        QTest::newRow("number sign") << "#97c1d2" << gray;
        QTest::newRow("empty") << "" << gray;
        QTest::newRow("five digits") << "97c1d" << gray;
        QTest::newRow("seven digits") << "97c1d2a" << gray;
        QTest::newRow("not hexadecimal") << "zz0000" << gray;
    }

    void hexColours()
    {
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        const QColor read = app::ViewUtils::colorWithHexString(text);
        QCOMPARE(read, colour);
        // Every row, the gray fallback included, is fully opaque.
        QCOMPARE(read.alpha(), 255);
    }

    void linkTextOpensItsAddress()
    {
        // The ampersands in both the text and the address must come out escaped as &amp; in the
        // HTML, as the checks below require.
        const QString link =
            app::Utils::hyperlinkFromString(QStringLiteral("Plans & prices"), QUrl("https://www.corvane.com/a?b=1&c=2"));
        QLabel label;
        label.setText(link);
        // The label keeps AutoText, so the link only renders because Qt::mightBeRichText
        // recognises the string as HTML.
        QCOMPARE(label.textFormat(), Qt::AutoText);
        QVERIFY(Qt::mightBeRichText(link));
        QVERIFY(link.contains(QStringLiteral("href=\"https://www.corvane.com/a?b=1&amp;c=2\"")));
        QVERIFY(link.contains(QStringLiteral(">Plans &amp; prices</a>")));
        QVERIFY(link.contains(QStringLiteral("text-decoration: underline")));
    }

    void startTypingThenEndingLeavesTheFormAtFullSize()
    {
        QWidget screen;
        screen.resize(900, 600);
        auto* form = new QWidget(&screen);
        form->setGeometry(100, 100, 400, 300);
        screen.show();

        app::Utils::animateStartTyping(true, *form);
        // 280 = 400 × 0.7 and 210 = 300 × 0.7; the bottom edge moves from 100 + 300 = 400 to 140 +
        // 210 = 350, which is 50 higher.
        QTRY_COMPARE(form->geometry(), QRect(102, 140, 280, 210)); // 70 %, lifted 50, lower left corner kept
        // Called again while shrunk, the animation restarts from full size, so the width right
        // afterwards is above 280.
        app::Utils::animateStartTyping(true, *form);             // replays from full size
        QVERIFY(form->width() > 280);
        app::Utils::animateStartTyping(false, *form); // replaces the running one
        QTRY_COMPARE(form->geometry(), QRect(100, 100, 400, 300));
        // Exactly one QPropertyAnimation child remains, so the earlier animations were replaced
        // and did not pile up.
        QCOMPARE(form->findChildren<QPropertyAnimation*>().size(), 1);
    }

    void theModalReportsClicksAndSwallowsTheMouse()
    {
        QWidget screen;
        screen.resize(900, 600);
        auto* behind = new MouseCounter(&screen);
        // Covers the whole screen, so any mouse event that passed through the modal would land
        // here.
        behind->setGeometry(screen.rect());
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));

        // Created without a parent; presenting it over screen sizes it to screen.rect(), as
        // checked below.
        auto* modal = new app::ModalAnimatedView();
        auto* content = new QWidget(modal);
        // The content spans x 300–600 and y 200–400, so (50, 50) lies outside it and (350, 250)
        // inside.
        content->setGeometry(300, 200, 300, 200);
        modal->setContentView(content);
        ClickCounter clicks;
        modal->setDelegate(&clicks);
        app::CustomAnimator::animatePresentationOfViewController(*modal, screen);
        QCOMPARE(modal->geometry(), screen.rect());
        QTRY_COMPARE(app::opacityOf(*modal), 1.0);

        // The left click lands outside and the right click inside; the mouse button does not
        // change which callback fires.
        QTest::mouseClick(modal, Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(clicks.outside, 1);
        QTest::mouseClick(modal, Qt::RightButton, {}, QPoint(350, 250));
        QCOMPARE(clicks.inside, 1);
        // A wheel event over the modal must also stop at the modal; behind->events staying 0 shows
        // that it did.
        QWheelEvent wheel(QPointF(50, 50), modal->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(modal, &wheel);
        QCOMPARE(behind->events, 0);
        // Escape is reported like a click outside, which raises outside to 2.
        QTest::keyClick(modal, Qt::Key_Escape);
        QCOMPARE(clicks.outside, 2);

        // The modal keeps tracking the screen's size after presentation.
        screen.resize(1000, 700);
        QCOMPARE(modal->geometry(), screen.rect());

        QPointer<app::ModalAnimatedView> presented = modal;
        // Dismissal animates first, so the modal still exists right afterwards and is deleted
        // later, leaving no ModalAnimatedView children under screen.
        app::CustomAnimator::animateDismissalOfViewController(*modal);
        QVERIFY(presented);
        QTRY_VERIFY(!presented);
        QVERIFY(screen.findChildren<app::ModalAnimatedView*>().isEmpty());
    }

    void theModalHoldsTheKeyboardWhileItShows()
    {
        QWidget screen;
        screen.resize(900, 600);
        auto* fieldBehind = new QLineEdit(&screen);
        auto* buttonBehind = new QPushButton(QStringLiteral("behind"), &screen);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // Gives a widget behind the modal focus, so the test can show that presenting the modal
        // takes focus away from it.
        fieldBehind->setFocus();

        auto* modal = new app::ModalAnimatedView();
        auto* content = new QWidget(modal);
        auto* first = new QPushButton(QStringLiteral("first"), content);
        auto* second = new QPushButton(QStringLiteral("second"), content);
        second->move(0, 40);
        modal->setContentView(content);
        app::CustomAnimator::animatePresentationOfViewController(*modal, screen);
        // Presentation moves the focus onto the modal itself, away from the field behind it.
        QTRY_VERIFY(modal->hasFocus());

        for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            QSet<QWidget*> reached;
            // Six presses over three focus stops: the set must end up exactly the modal and its
            // two buttons, in both directions.
            for (int press = 0; press < 6; ++press) {
                QTest::keyClick(QApplication::focusWidget(), key);
                QWidget* focused = QApplication::focusWidget();
                // The focus may only land on the modal or a widget inside it, never on anything
                // behind.
                QVERIFY2(focused == modal || modal->isAncestorOf(focused), "the focus stays in the dialog");
                reached.insert(focused);
            }
            QCOMPARE(reached, (QSet<QWidget*> {modal, first, second})); // every control of the dialog, in turn
        }
        QVERIFY(!fieldBehind->hasFocus() && !buttonBehind->hasFocus());
    }

    /** An alert shows its whole message: a long one wraps within a bounded width, a short one is not cramped. */
    void anAlertShowsItsWholeMessage_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("short") << QStringLiteral("Please provide valid remote port number.");
        QTest::newRow("long") << QStringLiteral("Could not change whether Vantrel starts when you log in: "
                                                "/home/someone/.config/autostart/vantrel.desktop: Not a directory");
    }

    void anAlertShowsItsWholeMessage()
    {
        QFETCH(QString, message);
        QWidget window;
        window.resize(1024, 680);
        window.show();
        // QPointer lets the test notice if the alert is deleted; the window is its parent for
        // showAlert.
        QPointer<QMessageBox> alert = app::showAlert(window, message);
        QVERIFY(QTest::qWaitForWindowExposed(alert));
        // Finds the message label by the object name QMessageBox gives it.
        const auto* label = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        // A wrapping label needs its height for its current width; a label that does not wrap
        // needs its preferred size.
        const QSize needed = label->wordWrap()
            ? QSize(label->width(), label->heightForWidth(label->width()))
            : label->sizeHint();
        QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(),
                 qPrintable(QStringLiteral("needs %1x%2, has %3x%4").arg(needed.width()).arg(needed.height())
                                .arg(label->width()).arg(label->height())));
        // The alert's width stays between 300 and 640 pixels for both the short and the long
        // message.
        QVERIFY(alert->width() >= 300);
        QVERIFY(alert->width() <= 640);
        alert->close();
    }

    void aMissingKeyShowsTheKey()
    {
        QCOMPARE(app::text("crv_status_logout_confirm"), QStringLiteral("Are you sure you want to log out?"));
        // The runner installs the English table before the tests run, so a known key resolves to
        // English while an unknown one comes back as itself.
        QCOMPARE(app::text("crv_no_such_key"), QStringLiteral("crv_no_such_key"));
    }
};

} // namespace

// Hands the runner a fresh instance; the class itself lives in an anonymous namespace and cannot
// be named outside this file.
std::unique_ptr<QObject> makeViewToolkitTest()
{
    return std::make_unique<ViewToolkitTest>();
}

} // namespace vantrel::testing

#include "ViewToolkitTest.moc"
