/*
 * Ties the progress notices to an operation's life: shown on start, hidden on cancel and on
 * release.
 */
#include "core/service/CVHTTPRequestOperation.h"

#include "core/dispatch/NotificationCenter.h"

namespace vantrel {

CVHTTPRequestOperation::~CVHTTPRequestOperation()
{
    // Also runs after a cancel, so one operation can post the hide twice.
    notifyOfStart(false);
}

void CVHTTPRequestOperation::start()
{
    notifyOfStart(true);
    HTTPRequestOperation::start();
}

void CVHTTPRequestOperation::cancel()
{
    HTTPRequestOperation::cancel();
    notifyOfStart(false);
}

void CVHTTPRequestOperation::notifyOfStart(bool started)
{
    NotificationCenter::defaultCenter().post(started ? nShowProgress : nHideProgress);
}

} // namespace vantrel
