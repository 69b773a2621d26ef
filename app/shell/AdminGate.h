#pragma once

#include "platform/Authorization.h"

#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vantrel::app {

struct AppServices;

/**
 * The gate before an action that needs admin rights: an admin goes through at once, anyone else after the admin
 * prompt grants it. A prompt the user closes drops the action; when the system refuses or cannot ask at all, an
 * alert over the view says why. One prompt at a time: a click while it is up does nothing. Whether the user is
 * an admin is asked once, off the GUI thread, when the gate is made; until the answer arrives the user counts as
 * none. GUI thread only.
 */
class AdminGate : public QObject {
    Q_OBJECT

public:
    /** onAnswer runs once the admin check has answered (screens show the gated controls by it). */
    AdminGate(AppServices& services, std::function<void()> onAnswer, QWidget& view);

    bool isAdmin() const { return m_isAdmin.value_or(false); }

    /** Runs granted now for an admin, else after the prompt grants the rights; never when it does not. */
    void pass(std::function<void()> granted);

    /** What the window says when the prompt did not grant the rights; empty when the user closed it. */
    static QString refusalText(platform::AuthorizationStatus status);

private:
    AppServices& m_services;
    QWidget& m_view;               // the gate's parent, where refusals are shown
    std::optional<bool> m_isAdmin; // unknown until the check answers
    bool m_prompting = false;      // the admin prompt is up
};

} // namespace vantrel::app
