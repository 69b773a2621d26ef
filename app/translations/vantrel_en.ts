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
        <source>crv_placeholder_login_email</source>
        <translation>Sign in to Corvane</translation>
    </message>
    <message>
        <source>crv_placeholder_login_password</source>
        <translation>Enter your password</translation>
    </message>
    <message>
        <source>crv_placeholder_login_authy</source>
        <translation>Enter your verification code</translation>
    </message>
    <message>
        <source>crv_placeholder_login_forgot</source>
        <translation>Reset your password</translation>
    </message>
    <message>
        <source>crv_placeholder_login_forgot_done</source>
        <translation>Check your e-mail</translation>
    </message>
    <message>
        <source>crv_placeholder_keychain</source>
        <translation>Choose a saved account</translation>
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
        <source>crv_placeholder_sign_in</source>
        <translation>This screen is a placeholder. Signing in arrives with the sign-in screens in a coming version of Vantrel.</translation>
    </message>
    <message>
        <source>crv_placeholder_forwards</source>
        <translation>This screen is a placeholder. The list of forwards and the forward editor arrive in a coming version of Vantrel.</translation>
    </message>
</context>
</TS>
