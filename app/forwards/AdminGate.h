#pragma once

#include <QObject>

#include <functional>
#include <optional>

namespace vantrel::app {

struct AppServices;

/**
 * The gate before an action that needs admin rights: an admin goes through at once, anyone else after the admin
 * prompt grants it; a refused or cancelled prompt drops the action silently. Whether the user is an admin is
 * asked once, off the GUI thread, when the gate is made; until the answer arrives the user counts as none.
 * GUI thread only.
 */
class AdminGate : public QObject {
    Q_OBJECT

public:
    /** onAnswer runs once the admin check has answered (screens show the gated controls by it). */
    AdminGate(AppServices& services, std::function<void()> onAnswer, QObject* parent);

    bool isAdmin() const { return m_isAdmin.value_or(false); }

    /** Runs granted now for an admin, else after the prompt grants the rights; never when it does not. */
    void pass(std::function<void()> granted);

private:
    AppServices& m_services;
    std::optional<bool> m_isAdmin; // unknown until the check answers
};

} // namespace vantrel::app
