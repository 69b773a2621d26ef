#pragma once

#include "ctl/CommandLine.h"
#include "ctl/CtlContext.h"
#include "ctl/DaemonLink.h"

#include <string>

namespace vantrel::ctl {

/** `forward list`: the stored forwards. */
int runForwardList(CtlContext& context);

/** `forward add`: checks the new forward as the forward editor does, passes the admin gate, has the daemon store it. */
int runForwardAdd(CtlContext& context, DaemonLink& daemon, const Invocation& invocation);

/** `forward rm ID|LOCAL-PORT`: removes one forward (admin gate). */
int runForwardRemove(CtlContext& context, DaemonLink& daemon, const std::string& keyOrLocalPort);

/** `export FILE`: the stored forwards text, written atomically as it stands (admin gate). */
int runExport(CtlContext& context, const std::string& file);

/** `import FILE`: replaces every forward with a file's, after the import check (admin gate). */
int runImport(CtlContext& context, DaemonLink& daemon, const std::string& file);

} // namespace vantrel::ctl
