<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>Vantrel</name>
    <message>
        <source>crv_window_title</source>
        <translation>Vantrel</translation>
    </message>
    <message>
        <source>crv_action_quit</source>
        <translation>Quit Vantrel</translation>
    </message>
    <message>
        <source>crv_progress_working</source>
        <translation>Working</translation>
    </message>
    <message>
        <source>crv_status_daemon_running</source>
        <translation>Daemon status: Running</translation>
    </message>
    <message>
        <source>crv_status_daemon_stopped</source>
        <translation>Daemon status: Stopped</translation>
    </message>
    <message>
        <source>crv_status_version</source>
        <translation>Version: %1 (%2)</translation>
    </message>
    <message>
        <source>crv_status_logged_in_as</source>
        <translation>Logged in as: %1</translation>
    </message>
    <message>
        <source>crv_status_logout</source>
        <translation>Log out</translation>
    </message>
    <message>
        <source>crv_status_logout_description</source>
        <translation>Signs you out of Corvane on this computer. Your forwards stop until you sign in again.</translation>
    </message>
    <message>
        <source>crv_status_logout_confirm</source>
        <translation>Are you sure you want to log out?</translation>
    </message>
    <message>
        <source>crv_status_logging_out</source>
        <translation>Logging out...</translation>
    </message>
    <message>
        <source>crv_status_update_available</source>
        <translation>Version %1 is available</translation>
    </message>
    <message>
        <source>crv_status_update_button</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>crv_status_update_accessible</source>
        <translation>Download version %1</translation>
    </message>
    <message>
        <source>crv_ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>crv_cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>crv_back</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>crv_next_button</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>crv_email</source>
        <translation>E-mail</translation>
    </message>
    <message>
        <source>crv_password</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>crv_forgot_button</source>
        <translation>Forgot your password?</translation>
    </message>
    <message>
        <source>crv_login_token</source>
        <translation>Verification code</translation>
    </message>
    <message>
        <source>crv_login_title</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>crv_enter_pass</source>
        <translation>Enter your e-mail address and your password.</translation>
    </message>
    <message>
        <source>crv_err_email_not_found</source>
        <translation>There is no Corvane account with this e-mail address.</translation>
    </message>
    <message>
        <source>crv_biometry_list_title</source>
        <translation>Saved sign-ins</translation>
    </message>
    <message>
        <source>crv_biometry_list_desc</source>
        <translation>Choose the account to sign in with.</translation>
    </message>
    <message>
        <source>crv_saved_accounts_finger</source>
        <translation>Sign in with a saved account (fingerprint)</translation>
    </message>
    <message>
        <source>crv_saved_accounts_password</source>
        <translation>Sign in with a saved account</translation>
    </message>
    <message>
        <source>crv_reenter_email</source>
        <translation>Enter the address again</translation>
    </message>
    <message>
        <source>crv_email_sent_to</source>
        <translation>We sent a reset link to</translation>
    </message>
    <message>
        <source>crv_click_to_reset</source>
        <translation>Click the link in that e-mail to choose a new password, then sign in here.</translation>
    </message>
    <message>
        <source>signup_step1_loading</source>
        <translation>Checking your e-mail address</translation>
    </message>
    <message>
        <source>signup_step_signin_loading</source>
        <translation>Signing in</translation>
    </message>
    <message>
        <source>signup_step_token_verify_loading</source>
        <translation>Checking your code</translation>
    </message>
    <message>
        <source>forgot_loading</source>
        <translation>Sending the reset e-mail</translation>
    </message>
    <message>
        <source>crv_placeholder_devices</source>
        <translation>Your forwards</translation>
    </message>
    <message>
        <source>crv_placeholder_port_edit</source>
        <translation>Edit forward</translation>
    </message>
    <message>
        <source>crv_placeholder_forwards</source>
        <translation>This screen is a placeholder. The list of forwards and the forward editor arrive in a coming version of Vantrel.</translation>
    </message>
</context>
</TS>
