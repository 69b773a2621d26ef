<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name></name>
    <message id="crv_window_title">
        <source></source>
        <translation>Vantrel</translation>
    </message>
    <message id="crv_action_quit">
        <source></source>
        <translation>Quit Vantrel</translation>
    </message>
    <message id="crv_progress_working">
        <source></source>
        <translation>Working</translation>
    </message>
    <message id="crv_status_daemon_running">
        <source></source>
        <translation>Daemon status: Running</translation>
    </message>
    <message id="crv_status_daemon_stopped">
        <source></source>
        <translation>Daemon status: Stopped</translation>
    </message>
    <message id="crv_status_version">
        <source></source>
        <translation>Version: %1 (%2)</translation>
    </message>
    <message id="crv_status_logged_in_as">
        <source></source>
        <translation>Logged in as: %1</translation>
    </message>
    <message id="crv_status_logout">
        <source></source>
        <translation>Log out</translation>
    </message>
    <message id="crv_status_logout_description">
        <source></source>
        <translation>Signs you out of Corvane on this computer. Your forwards stop until you sign in again.</translation>
    </message>
    <message id="crv_status_logout_confirm">
        <source></source>
        <translation>Are you sure you want to log out?</translation>
    </message>
    <message id="crv_status_logging_out">
        <source></source>
        <translation>Logging out...</translation>
    </message>
    <message id="crv_status_update_available">
        <source></source>
        <translation>Version %1 is available</translation>
    </message>
    <message id="crv_status_update_button">
        <source></source>
        <translation>Download</translation>
    </message>
    <message id="crv_status_update_accessible">
        <source></source>
        <translation>Download version %1</translation>
    </message>
    <message id="crv_ok">
        <source></source>
        <translation>OK</translation>
    </message>
    <message id="crv_cancel">
        <source></source>
        <translation>Cancel</translation>
    </message>
    <message id="crv_back">
        <source></source>
        <translation>Back</translation>
    </message>
    <message id="crv_next_button">
        <source></source>
        <translation>Next</translation>
    </message>
    <message id="crv_email">
        <source></source>
        <translation>E-mail</translation>
    </message>
    <message id="crv_password">
        <source></source>
        <translation>Password</translation>
    </message>
    <message id="crv_forgot_button">
        <source></source>
        <translation>Forgot your password?</translation>
    </message>
    <message id="crv_login_token">
        <source></source>
        <translation>Verification code</translation>
    </message>
    <message id="crv_login_title">
        <source></source>
        <translation>Sign in</translation>
    </message>
    <message id="crv_enter_pass">
        <source></source>
        <translation>Enter your e-mail address and your password.</translation>
    </message>
    <message id="crv_err_email_not_found">
        <source></source>
        <translation>There is no Corvane account with this e-mail address.</translation>
    </message>
    <message id="crv_biometry_list_title">
        <source></source>
        <translation>Saved sign-ins</translation>
    </message>
    <message id="crv_biometry_list_desc">
        <source></source>
        <translation>Choose the account to sign in with.</translation>
    </message>
    <message id="crv_saved_accounts_finger">
        <source></source>
        <translation>Sign in with a saved account (fingerprint)</translation>
    </message>
    <message id="crv_saved_accounts_password">
        <source></source>
        <translation>Sign in with a saved account</translation>
    </message>
    <message id="crv_reenter_email">
        <source></source>
        <translation>Enter the address again</translation>
    </message>
    <message id="crv_email_sent_to">
        <source></source>
        <translation>We sent a reset link to</translation>
    </message>
    <message id="crv_click_to_reset">
        <source></source>
        <translation>Click the link in that e-mail to choose a new password, then sign in here.</translation>
    </message>
    <message id="signup_step1_loading">
        <source></source>
        <translation>Checking your e-mail address</translation>
    </message>
    <message id="signup_step_signin_loading">
        <source></source>
        <translation>Signing in</translation>
    </message>
    <message id="signup_step_token_verify_loading">
        <source></source>
        <translation>Checking your code</translation>
    </message>
    <message id="forgot_loading">
        <source></source>
        <translation>Sending the reset e-mail</translation>
    </message>
    <message id="crv_alert_ok">
        <source></source>
        <translation>Ok</translation>
    </message>
    <message id="crv_forwards_title">
        <source></source>
        <translation>Forwards</translation>
    </message>
    <message id="crv_forwards_search_placeholder">
        <source></source>
        <translation>Search devices...</translation>
    </message>
    <message id="crv_forwards_check_all">
        <source></source>
        <translation>All</translation>
    </message>
    <message id="crv_forwards_add">
        <source></source>
        <translation>Add</translation>
    </message>
    <message id="crv_forwards_edit">
        <source></source>
        <translation>Edit</translation>
    </message>
    <message id="crv_forwards_remove">
        <source></source>
        <translation>Remove</translation>
    </message>
    <message id="crv_forwards_export">
        <source></source>
        <translation>Export</translation>
    </message>
    <message id="crv_forwards_import">
        <source></source>
        <translation>Import</translation>
    </message>
    <message id="crv_forwards_empty">
        <source></source>
        <translation>No forwards. Add one to reach a port of one of your devices from this computer.</translation>
    </message>
    <message id="crv_forwards_column_device">
        <source></source>
        <translation>Device</translation>
    </message>
    <message id="crv_forwards_column_serial">
        <source></source>
        <translation>Serial</translation>
    </message>
    <message id="crv_forwards_column_remote">
        <source></source>
        <translation>Remote port</translation>
    </message>
    <message id="crv_forwards_column_local">
        <source></source>
        <translation>Local port</translation>
    </message>
    <message id="crv_forwards_column_state">
        <source></source>
        <translation>State</translation>
    </message>
    <message id="crv_forwards_remove_confirm" numerus="yes">
        <source></source>
        <translation>
            <numerusform>Are you sure you want to remove %n forwarded service?</numerusform>
            <numerusform>Are you sure you want to remove %n forwarded services?</numerusform>
        </translation>
    </message>
    <message id="crv_forwards_export_title">
        <source></source>
        <translation>Export forwards</translation>
    </message>
    <message id="crv_forwards_import_title">
        <source></source>
        <translation>Import forwards</translation>
    </message>
    <message id="crv_forwards_file_filter">
        <source></source>
        <translation>Forwards (*.json);;All files (*)</translation>
    </message>
    <message id="crv_forwards_export_failed">
        <source></source>
        <translation>The forwards could not be written to %1: %2</translation>
    </message>
    <message id="crv_state_listening">
        <source></source>
        <translation>Listening</translation>
    </message>
    <message id="crv_state_service_unreachable">
        <source></source>
        <translation>service unreachable since %1</translation>
    </message>
    <message id="crv_state_relay_unreachable">
        <source></source>
        <translation>relay unreachable since %1</translation>
    </message>
    <message id="crv_state_starting">
        <source></source>
        <translation>Starting</translation>
    </message>
    <message id="crv_state_failed">
        <source></source>
        <translation>Not listening: %1</translation>
    </message>
    <message id="crv_state_not_allowed">
        <source></source>
        <translation>Not allowed: %1</translation>
    </message>
    <message id="crv_state_no_device">
        <source></source>
        <translation>No device</translation>
    </message>
    <message id="crv_state_not_running">
        <source></source>
        <translation>Not running</translation>
    </message>
    <message id="crv_state_unknown">
        <source></source>
        <translation>Unknown: the daemon does not answer</translation>
    </message>
    <message id="crv_edit_title_new">
        <source></source>
        <translation>New forward</translation>
    </message>
    <message id="crv_edit_title_edit">
        <source></source>
        <translation>Edit forward</translation>
    </message>
    <message id="crv_edit_back">
        <source></source>
        <translation>Back</translation>
    </message>
    <message id="crv_edit_search_placeholder">
        <source></source>
        <translation>Search available devices...</translation>
    </message>
    <message id="crv_edit_devices">
        <source></source>
        <translation>Devices</translation>
    </message>
    <message id="crv_edit_no_devices">
        <source></source>
        <translation>No devices found.</translation>
    </message>
    <message id="crv_edit_remote_port">
        <source></source>
        <translation>Remote port</translation>
    </message>
    <message id="crv_edit_local_port">
        <source></source>
        <translation>Local port</translation>
    </message>
    <message id="crv_edit_restricted">
        <source></source>
        <translation>Only this computer may connect</translation>
    </message>
    <message id="crv_edit_ports_prompt">
        <source></source>
        <translation>Common ports are 22 (SSH), 80 (HTTP), 443 (HTTPS), 5901 (VNC). </translation>
    </message>
    <message id="crv_edit_ports_link">
        <source></source>
        <translation>See here</translation>
    </message>
    <message id="crv_edit_ports_suffix">
        <source></source>
        <translation> for a full list.</translation>
    </message>
    <message id="crv_edit_assign">
        <source></source>
        <translation>Assign</translation>
    </message>
    <message id="crv_edit_upgrade_text">
        <source></source>
        <translation>Upgrade your plan to forward more ports.</translation>
    </message>
    <message id="crv_edit_upgrade">
        <source></source>
        <translation>Upgrade</translation>
    </message>
    <message id="crv_device_online">
        <source></source>
        <translation>Online</translation>
    </message>
    <message id="crv_device_offline">
        <source></source>
        <translation>Offline</translation>
    </message>
    <message id="crv_device_limit_header">
        <source></source>
        <translation>Beyond your plan&apos;s device limit</translation>
    </message>
    <message id="crv_daemon_not_answering">
        <source></source>
        <translation>VantrelDaemon does not answer, so the change is not stored. Start it and try again.</translation>
    </message>
    <message id="crv_daemon_refused">
        <source></source>
        <translation>VantrelDaemon refused the change: %1</translation>
    </message>
    <message id="crv_daemon_not_allowed">
        <source></source>
        <translation>VantrelDaemon does not answer, so the change is not stored: you are not in the group %1, which may use it. An administrator can add you to it; that takes effect at your next login.</translation>
    </message>
    <message id="crv_admin_refused">
        <source></source>
        <translation>This needs an admin&apos;s authorisation, and the system refused it: no admin prompt could be shown, or this account may not ask for it.</translation>
    </message>
    <message id="crv_admin_unavailable">
        <source></source>
        <translation>This needs an admin&apos;s authorisation, but the system&apos;s authorisation service (polkit) does not answer.</translation>
    </message>
    <message id="crv_save_sign_in_question">
        <source></source>
        <translation>Save this sign-in for next time?</translation>
    </message>
    <message id="crv_forwards_invalid_format">
        <source></source>
        <translation>Invalid settings format.</translation>
    </message>
    <message id="crv_refusal_no_device">
        <source></source>
        <translation>Please select a device to assign.</translation>
    </message>
    <message id="crv_refusal_bad_remote_port">
        <source></source>
        <translation>Please provide valid remote port number.</translation>
    </message>
    <message id="crv_refusal_bad_local_port">
        <source></source>
        <translation>Please provide valid local port number.</translation>
    </message>
    <message id="crv_refusal_no_remote_port_granted">
        <source></source>
        <translation>Your account may not forward any remote port.</translation>
    </message>
    <message id="crv_refusal_remote_port_not_granted">
        <source></source>
        <translation>Your account may not forward remote port %1; it may forward %2.</translation>
    </message>
    <message id="crv_refusal_local_port_assigned">
        <source></source>
        <translation>This local port is already assigned.</translation>
    </message>
    <message id="crv_refusal_local_port_unavailable">
        <source></source>
        <translation>This local port is in use or restricted.</translation>
    </message>
    <message id="crv_forwards_column_check">
        <source></source>
        <translation>Chosen</translation>
    </message>
    <message id="crv_forwards_check_row">
        <source></source>
        <translation>Choose the forward of local port %1 to %2, port %3</translation>
    </message>
    <message id="crv_device_chosen">
        <source></source>
        <translation>Chosen device</translation>
    </message>
    <message id="crv_error_offline">
        <source></source>
        <translation>You are not connected to the internet. Check your network and try again.</translation>
    </message>
    <message id="crv_error_timed_out">
        <source></source>
        <translation>The service did not answer in time. Try again.</translation>
    </message>
    <message id="crv_error_unreachable">
        <source></source>
        <translation>The service cannot be reached. Check your network and try again.</translation>
    </message>
    <message id="crv_error_insecure">
        <source></source>
        <translation>No secure connection to the service could be made.</translation>
    </message>
    <message id="crv_error_unreadable_answer">
        <source></source>
        <translation>The service&apos;s answer could not be read.</translation>
    </message>
    <message id="crv_error_with_detail">
        <source></source>
        <translation>%1 (%2)</translation>
    </message>
    <message id="crv_open_in_browser">
        <source></source>
        <translation>Open in browser</translation>
    </message>
    <message id="crv_open_terminal">
        <source></source>
        <translation>Open terminal</translation>
    </message>
    <message id="crv_open_copy_address">
        <source></source>
        <translation>Copy address</translation>
    </message>
    <message id="crv_open_mark_web_port">
        <source></source>
        <translation>Open port %1 in the browser</translation>
    </message>
    <message id="crv_desktop_settings">
        <source></source>
        <translation>Desktop</translation>
    </message>
    <message id="crv_desktop_keep_in_tray">
        <source></source>
        <translation>Keep running in the tray when the window closes</translation>
    </message>
    <message id="crv_desktop_autostart">
        <source></source>
        <translation>Start Vantrel when I log in</translation>
    </message>
    <message id="crv_alert_daemon_silent">
        <source></source>
        <translation>The Vantrel daemon does not answer</translation>
    </message>
    <message id="crv_alert_daemon_silent_body">
        <source></source>
        <translation>No forward is served until it runs again.</translation>
    </message>
    <message id="crv_alert_serving_again">
        <source></source>
        <translation>A forward is served again</translation>
    </message>
    <message id="crv_alert_not_serving">
        <source></source>
        <translation>A forward stopped serving</translation>
    </message>
    <message id="crv_alert_not_serving_body">
        <source></source>
        <translation>%1: %2</translation>
    </message>
    <message id="crv_tray_open">
        <source></source>
        <translation>Open Vantrel</translation>
    </message>
    <message id="crv_tray_forward">
        <source></source>
        <translation>%1:%2 at localhost:%3</translation>
    </message>
    <message id="crv_tray_signed_out">
        <source></source>
        <translation>Vantrel: signed out</translation>
    </message>
    <message id="crv_tray_daemon_silent">
        <source></source>
        <translation>Vantrel: the daemon does not answer</translation>
    </message>
    <message id="crv_tray_some_not_serving" numerus="yes">
        <source></source>
        <translation>
            <numerusform>Vantrel: not serving %1 of %n forward</numerusform>
            <numerusform>Vantrel: not serving %1 of %n forwards</numerusform>
        </translation>
    </message>
    <message id="crv_tray_all_serving">
        <source></source>
        <translation>Vantrel: every forward served</translation>
    </message>
    <message id="crv_open_terminal_failed">
        <source></source>
        <translation>Could not start %1 to open a terminal.</translation>
    </message>
    <message id="crv_desktop_autostart_failed">
        <source></source>
        <translation>Could not change whether Vantrel starts when you log in: %1</translation>
    </message>
</context>
</TS>
