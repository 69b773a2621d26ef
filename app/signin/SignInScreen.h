#pragma once

#include "app/shell/AbstractProgressViewController.h"

#include <QLabel>
#include <QPushButton>

#include <memory>

namespace vantrel {
class BiometricHandler;
class KeenTracker;
}

namespace vantrel::app {

struct AppServices;
class CRVWindowController;

/** A page of the usage tracker: the name of its page views and the key of its page timer. */
struct TrackedPage {
    const char* name;
    const char* timerKey;
};

/**
 * The base of the sign-in screens: a card of fixed size in the middle of the screen (inputsView) on the
 * sign-in's dark background, and the screen's page in the usage tracker (its timer runs while the screen shows;
 * each showing is a page view).
 */
class SignInScreen : public AbstractProgressViewController {
    Q_OBJECT

public:
    static constexpr int kCardWidth = 400;
    static constexpr int kCardHeight = 330;
    /** Where the card's controls start and how wide they are. */
    static constexpr int kMargin = 30;
    static constexpr int kControlWidth = kCardWidth - 2 * kMargin;

    explicit SignInScreen(TrackedPage trackedPage, QWidget* parent = nullptr);

    const TrackedPage page;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    /** The card, where subclasses place their controls at fixed places. */
    QWidget& card() { return *inputsView; }
    /** Adds the back button at the card's top left corner; its clicks go to onBack. */
    void addBackButton();
    /** A label of the card at the given place, with the object name (its style) and text. */
    QLabel* addLabel(const char* objectName, const QString& text, QRect frame);
    /** A flat button of the card at the given place. */
    QPushButton* addButton(const char* objectName, const QString& text, QRect frame);

    virtual void onBackClick() {}

    static AppServices& services();
    static CRVWindowController& windows();
    static KeenTracker& tracker();
    /**
     * What makes a handler of the saved sign-ins (empty where the program has no password store). Making and
     * asking one talks to the password store, polkit and fprintd: only off the GUI thread.
     */
    static std::function<std::shared_ptr<BiometricHandler>()> savedAccountsMaker();
};

} // namespace vantrel::app
