#pragma once

namespace vantrel::app::screens {

// Identifiers of the screens the window shows; each is the name of the screen's class.
inline constexpr const char* kLoginEmail = "LoginEmailViewController";
inline constexpr const char* kLoginPassword = "LoginPasswordViewController";
inline constexpr const char* kLoginAuthy = "LoginAuthyViewController";
inline constexpr const char* kLoginForgot = "LoginForgotViewController";
inline constexpr const char* kLoginForgotDone = "LoginForgotDoneViewController";
inline constexpr const char* kKeychainSelection = "KeychainSelectionViewController";
inline constexpr const char* kDevices = "DevicesViewController";
inline constexpr const char* kPortEdit = "PortEditViewController";

} // namespace vantrel::app::screens
