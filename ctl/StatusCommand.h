#pragma once

#include "ctl/CtlContext.h"
#include "ctl/DaemonLink.h"

namespace vantrel::ctl {

/** `status`: whether the daemon answers, who is signed in, and each forward with its live state. */
int runStatus(CtlContext& context, DaemonLink& daemon);

/** `watch`: the status with the rates, again every second until interrupted (Ctrl-C). */
int runWatch(CtlContext& context, DaemonLink& daemon, boost::asio::io_context& loop);

} // namespace vantrel::ctl
