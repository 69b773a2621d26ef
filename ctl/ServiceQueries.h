#pragma once

#include "ctl/CtlContext.h"

#include "core/base/JsonValue.h"
#include "core/base/Result.h"
#include "core/records/RESTShellUser.h"

namespace vantrel::ctl {

/** The stored sign-in token, handed to the service client; an error telling how to sign in when there is none. */
Result<void> requireSignedIn(CtlContext& context);

/** The signed-in user's profile, fresh from the service (also kept in the preferences). */
Result<RESTShellUser> fetchProfile(CtlContext& context);

/** The account's devices: the service's JSON list of device records. */
Result<Json> fetchDevices(CtlContext& context);

} // namespace vantrel::ctl
