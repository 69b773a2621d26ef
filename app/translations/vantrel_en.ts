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
        <source>crv_alert_ok</source>
        <translation>Ok</translation>
    </message>
    <message>
        <source>crv_forwards_title</source>
        <translation>Forwards</translation>
    </message>
    <message>
        <source>crv_forwards_search_placeholder</source>
        <translation>Search devices...</translation>
    </message>
    <message>
        <source>crv_forwards_check_all</source>
        <translation>All</translation>
    </message>
    <message>
        <source>crv_forwards_add</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>crv_forwards_edit</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>crv_forwards_remove</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>crv_forwards_export</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>crv_forwards_import</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>crv_forwards_empty</source>
        <translation>No forwards. Add one to reach a port of one of your devices from this computer.</translation>
    </message>
    <message>
        <source>crv_forwards_column_device</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>crv_forwards_column_serial</source>
        <translation>Serial</translation>
    </message>
    <message>
        <source>crv_forwards_column_remote</source>
        <translation>Remote port</translation>
    </message>
    <message>
        <source>crv_forwards_column_local</source>
        <translation>Local port</translation>
    </message>
    <message>
        <source>crv_forwards_column_state</source>
        <translation>State</translation>
    </message>
    <message>
        <source>crv_forwards_remove_confirm_one</source>
        <translation>Are you sure you want to remove %1 forwarded service?</translation>
    </message>
    <message>
        <source>crv_forwards_remove_confirm</source>
        <translation>Are you sure you want to remove %1 forwarded services?</translation>
    </message>
    <message>
        <source>crv_forwards_export_title</source>
        <translation>Export forwards</translation>
    </message>
    <message>
        <source>crv_forwards_import_title</source>
        <translation>Import forwards</translation>
    </message>
    <message>
        <source>crv_forwards_file_filter</source>
        <translation>Forwards (*.json);;All files (*)</translation>
    </message>
    <message>
        <source>crv_forwards_export_failed</source>
        <translation>The forwards could not be written to %1: %2</translation>
    </message>
    <message>
        <source>crv_state_listening</source>
        <translation>Listening</translation>
    </message>
    <message>
        <source>crv_state_service_unreachable</source>
        <translation>service unreachable since %1</translation>
    </message>
    <message>
        <source>crv_state_relay_unreachable</source>
        <translation>relay unreachable since %1</translation>
    </message>
    <message>
        <source>crv_state_starting</source>
        <translation>Starting</translation>
    </message>
    <message>
        <source>crv_state_failed</source>
        <translation>Not listening: %1</translation>
    </message>
    <message>
        <source>crv_state_not_allowed</source>
        <translation>Not allowed: %1</translation>
    </message>
    <message>
        <source>crv_state_no_device</source>
        <translation>No device</translation>
    </message>
    <message>
        <source>crv_state_not_running</source>
        <translation>Not running</translation>
    </message>
    <message>
        <source>crv_state_unknown</source>
        <translation>Unknown: the daemon does not answer</translation>
    </message>
    <message>
        <source>crv_edit_title_new</source>
        <translation>New forward</translation>
    </message>
    <message>
        <source>crv_edit_title_edit</source>
        <translation>Edit forward</translation>
    </message>
    <message>
        <source>crv_edit_back</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>crv_edit_search_placeholder</source>
        <translation>Search available devices...</translation>
    </message>
    <message>
        <source>crv_edit_devices</source>
        <translation>Devices</translation>
    </message>
    <message>
        <source>crv_edit_no_devices</source>
        <translation>No devices found.</translation>
    </message>
    <message>
        <source>crv_edit_remote_port</source>
        <translation>Remote port</translation>
    </message>
    <message>
        <source>crv_edit_local_port</source>
        <translation>Local port</translation>
    </message>
    <message>
        <source>crv_edit_restricted</source>
        <translation>Only this computer may connect</translation>
    </message>
    <message>
        <source>crv_edit_ports_prompt</source>
        <translation>Common ports are 22 (SSH), 80 (HTTP), 443 (HTTPS), 5901 (VNC). </translation>
    </message>
    <message>
        <source>crv_edit_ports_link</source>
        <translation>See here</translation>
    </message>
    <message>
        <source>crv_edit_ports_suffix</source>
        <translation> for a full list.</translation>
    </message>
    <message>
        <source>crv_edit_assign</source>
        <translation>Assign</translation>
    </message>
    <message>
        <source>crv_edit_upgrade_text</source>
        <translation>Upgrade your plan to forward more ports.</translation>
    </message>
    <message>
        <source>crv_edit_upgrade</source>
        <translation>Upgrade</translation>
    </message>
    <message>
        <source>crv_device_online</source>
        <translation>Online</translation>
    </message>
    <message>
        <source>crv_device_offline</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>crv_device_limit_header</source>
        <translation>Beyond your plan's device limit</translation>
    </message>
    <message>
        <source>crv_daemon_not_answering</source>
        <translation>VantrelDaemon does not answer, so the change is not stored. Start it and try again.</translation>
    </message>
    <message>
        <source>crv_daemon_refused</source>
        <translation>VantrelDaemon refused the change: %1</translation>
    </message>
    <message>
        <source>crv_daemon_not_allowed</source>
        <translation>VantrelDaemon does not answer, so the change is not stored: you are not in the group %1, which may use it. An administrator can add you to it; that takes effect at your next login.</translation>
    </message>
    <message>
        <source>crv_admin_refused</source>
        <translation>This needs an admin's authorisation, and the system refused it: no admin prompt could be shown, or this account may not ask for it.</translation>
    </message>
    <message>
        <source>crv_admin_unavailable</source>
        <translation>This needs an admin's authorisation, but the system's authorisation service (polkit) does not answer.</translation>
    </message>
    <message>
        <source>crv_save_sign_in_question</source>
        <translation>Save this sign-in for next time?</translation>
    </message>
    <message>
        <source>crv_open_copy_address</source>
        <translation>Copy address</translation>
    </message>
    <message>
        <source>crv_open_in_browser</source>
        <translation>Open in browser</translation>
    </message>
    <message>
        <source>crv_open_terminal</source>
        <translation>Open terminal</translation>
    </message>
    <message>
        <source>crv_open_mark_web_port</source>
        <translation>Open port %1 in the browser</translation>
    </message>
    <message>
        <source>crv_tray_forward</source>
        <translation>%1:%2 at localhost:%3</translation>
    </message>
    <message>
        <source>crv_tray_signed_out</source>
        <translation>Vantrel: signed out</translation>
    </message>
    <message>
        <source>crv_tray_daemon_silent</source>
        <translation>Vantrel: the daemon does not answer</translation>
    </message>
    <message>
        <source>crv_tray_some_not_serving</source>
        <translation>Vantrel: not serving %1 of %2 forwards</translation>
    </message>
    <message>
        <source>crv_tray_all_serving</source>
        <translation>Vantrel: every forward served</translation>
    </message>
    <message>
        <source>crv_tray_open</source>
        <translation>Open Vantrel</translation>
    </message>
    <message>
        <source>crv_alert_daemon_silent</source>
        <translation>The Vantrel daemon does not answer</translation>
    </message>
    <message>
        <source>crv_alert_daemon_silent_body</source>
        <translation>No forward is served until it runs again.</translation>
    </message>
    <message>
        <source>crv_alert_not_serving</source>
        <translation>A forward stopped serving</translation>
    </message>
    <message>
        <source>crv_alert_not_serving_body</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>crv_alert_serving_again</source>
        <translation>A forward is served again</translation>
    </message>
    <message>
        <source>crv_desktop_settings</source>
        <translation>Desktop</translation>
    </message>
    <message>
        <source>crv_desktop_keep_in_tray</source>
        <translation>Keep running in the tray when the window closes</translation>
    </message>
    <message>
        <source>crv_desktop_autostart</source>
        <translation>Start Vantrel when I log in</translation>
    </message>
</context>
</TS>
