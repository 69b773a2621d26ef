#pragma once

#include "ctl/CommandLine.h"

#include <boost/asio/io_context.hpp>

#include <iosfwd>

namespace vantrel::ctl {

/**
 * Runs the command the invocation names, with loop as the program's main queue (installed by the caller).
 * Returns the exit status; output goes to out, the failure line or usage error to err.
 */
int runInvocation(const Invocation& invocation, boost::asio::io_context& loop, std::ostream& out, std::ostream& err);

} // namespace vantrel::ctl
