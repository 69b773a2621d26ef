/*
 * Checks admin status once in the background when made, then gates actions: an admin runs them at
 * once, while anyone else gets a background prompt whose answer runs the action or becomes alert
 * text.
 */
#include "app/shell/AdminGate.h"

#include "app/UI/Views/Alert.h"
#include "app/shell/AppServices.h"
#include "app/shell/Background.h"
#include "app/shell/Texts.h"

#include "platform/Log.h"

namespace vantrel::app {

AdminGate::AdminGate(AppServices& services, std::function<void()> onAnswer, QWidget& view)
    : QObject(&view)
    , m_services(services)
    , m_view(view)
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
    // While a prompt is up, a further call returns without queuing, so its action is dropped
    // rather than run later.
    if (m_prompting) {
        return;
    }
    m_prompting = true;
    runInBackground(this, m_services.authorizeAdmin,
                    [this, granted = std::move(granted)](platform::AuthorizationStatus status) {
                        // Cleared before the outcome is handled, so a granted action or the alert
                        // may start a new pass.
                        m_prompting = false;
                        if (status == platform::AuthorizationStatus::Granted) {
                            granted();
                            return;
                        }
                        logFormat("admin rights not granted: status {}", static_cast<int>(status));
                        // Dismissed gives empty text, so closing the prompt only logs.
                        if (const QString why = refusalText(status); !why.isEmpty()) {
                            showAlert(m_view, why);
                        }
                    });
}

QString AdminGate::refusalText(platform::AuthorizationStatus status)
{
    switch (status) {
    case platform::AuthorizationStatus::Granted:
    case platform::AuthorizationStatus::Dismissed:
        return {};
    case platform::AuthorizationStatus::Denied:
    case platform::AuthorizationStatus::AuthenticationRequired:
        return text("crv_admin_refused");
    // Failed, and any value outside the listed ones, falls out of the switch to the unavailable
    // text.
    case platform::AuthorizationStatus::Failed:
        break;
    }
    return text("crv_admin_unavailable");
}

} // namespace vantrel::app
