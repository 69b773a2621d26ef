/*
 * Asks the admin check once in the background at construction and caches the answer; pass runs the
 * action directly for a known admin and otherwise waits for the authorization call to grant it.
 */
#include "app/forwards/AdminGate.h"

#include "app/shell/AppServices.h"
#include "app/shell/Background.h"

namespace vantrel::app {

AdminGate::AdminGate(AppServices& services, std::function<void()> onAnswer, QObject* parent)
    : QObject(parent)
    , m_services(services)
{
    runInBackground(this, m_services.isAdmin, [this, onAnswer = std::move(onAnswer)](bool admin) {
        m_isAdmin = admin;
        onAnswer();
    });
}

void AdminGate::pass(std::function<void()> granted)
{
    if (isAdmin()) {
        granted();
        return;
    }
    runInBackground(this, m_services.authorizeAdmin, [granted = std::move(granted)](bool authorized) {
        if (authorized) {
            granted();
        }
    });
}

} // namespace vantrel::app
