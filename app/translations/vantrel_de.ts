<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name></name>
    <message id="crv_window_title">
        <source></source>
        <translation>Vantrel</translation>
    </message>
    <message id="crv_action_quit">
        <source></source>
        <translation>Vantrel beenden</translation>
    </message>
    <message id="crv_progress_working">
        <source></source>
        <translation>In Arbeit</translation>
    </message>
    <message id="crv_status_daemon_running">
        <source></source>
        <translation>Hintergrunddienst: Läuft</translation>
    </message>
    <message id="crv_status_daemon_stopped">
        <source></source>
        <translation>Hintergrunddienst: Angehalten</translation>
    </message>
    <message id="crv_status_version">
        <source></source>
        <translation>Version: %1 (%2)</translation>
    </message>
    <message id="crv_status_logged_in_as">
        <source></source>
        <translation>Angemeldet als: %1</translation>
    </message>
    <message id="crv_status_logout">
        <source></source>
        <translation>Abmelden</translation>
    </message>
    <message id="crv_status_logout_description">
        <source></source>
        <translation>Meldet Sie auf diesem Computer von Corvane ab. Ihre Weiterleitungen ruhen, bis Sie sich wieder anmelden.</translation>
    </message>
    <message id="crv_status_logout_confirm">
        <source></source>
        <translation>Möchten Sie sich wirklich abmelden?</translation>
    </message>
    <message id="crv_status_logging_out">
        <source></source>
        <translation>Abmeldung läuft …</translation>
    </message>
    <message id="crv_status_update_available">
        <source></source>
        <translation>Version %1 ist verfügbar</translation>
    </message>
    <message id="crv_status_update_button">
        <source></source>
        <translation>Herunterladen</translation>
    </message>
    <message id="crv_status_update_accessible">
        <source></source>
        <translation>Version %1 herunterladen</translation>
    </message>
    <message id="crv_ok">
        <source></source>
        <translation>OK</translation>
    </message>
    <message id="crv_cancel">
        <source></source>
        <translation>Abbrechen</translation>
    </message>
    <message id="crv_back">
        <source></source>
        <translation>Zurück</translation>
    </message>
    <message id="crv_next_button">
        <source></source>
        <translation>Weiter</translation>
    </message>
    <message id="crv_email">
        <source></source>
        <translation>E-Mail</translation>
    </message>
    <message id="crv_password">
        <source></source>
        <translation>Passwort</translation>
    </message>
    <message id="crv_forgot_button">
        <source></source>
        <translation>Passwort vergessen?</translation>
    </message>
    <message id="crv_login_token">
        <source></source>
        <translation>Bestätigungscode</translation>
    </message>
    <message id="crv_login_title">
        <source></source>
        <translation>Anmelden</translation>
    </message>
    <message id="crv_enter_pass">
        <source></source>
        <translation>Geben Sie Ihre E-Mail-Adresse und Ihr Passwort ein.</translation>
    </message>
    <message id="crv_err_email_not_found">
        <source></source>
        <translation>Zu dieser E-Mail-Adresse gibt es kein Corvane-Konto.</translation>
    </message>
    <message id="crv_biometry_list_title">
        <source></source>
        <translation>Gespeicherte Anmeldungen</translation>
    </message>
    <message id="crv_biometry_list_desc">
        <source></source>
        <translation>Wählen Sie das Konto, mit dem Sie sich anmelden möchten.</translation>
    </message>
    <message id="crv_saved_accounts_finger">
        <source></source>
        <translation>Gespeichertes Konto per Fingerabdruck</translation>
    </message>
    <message id="crv_saved_accounts_password">
        <source></source>
        <translation>Mit gespeichertem Konto anmelden</translation>
    </message>
    <message id="crv_reenter_email">
        <source></source>
        <translation>Adresse erneut eingeben</translation>
    </message>
    <message id="crv_email_sent_to">
        <source></source>
        <translation>Link zum Zurücksetzen gesendet an</translation>
    </message>
    <message id="crv_click_to_reset">
        <source></source>
        <translation>Klicken Sie auf den Link in dieser E-Mail, um ein neues Passwort zu wählen, und melden Sie sich dann hier an.</translation>
    </message>
    <message id="signup_step1_loading">
        <source></source>
        <translation>Ihre E-Mail-Adresse wird geprüft</translation>
    </message>
    <message id="signup_step_signin_loading">
        <source></source>
        <translation>Anmeldung läuft</translation>
    </message>
    <message id="signup_step_token_verify_loading">
        <source></source>
        <translation>Ihr Code wird geprüft</translation>
    </message>
    <message id="forgot_loading">
        <source></source>
        <translation>Die E-Mail zum Zurücksetzen wird gesendet</translation>
    </message>
    <message id="crv_alert_ok">
        <source></source>
        <translation>OK</translation>
    </message>
    <message id="crv_forwards_title">
        <source></source>
        <translation>Weiterleitungen</translation>
    </message>
    <message id="crv_forwards_search_placeholder">
        <source></source>
        <translation>Geräte suchen …</translation>
    </message>
    <message id="crv_forwards_check_all">
        <source></source>
        <translation>Alle</translation>
    </message>
    <message id="crv_forwards_add">
        <source></source>
        <translation>Hinzufügen</translation>
    </message>
    <message id="crv_forwards_edit">
        <source></source>
        <translation>Bearbeiten</translation>
    </message>
    <message id="crv_forwards_remove">
        <source></source>
        <translation>Entfernen</translation>
    </message>
    <message id="crv_forwards_export">
        <source></source>
        <translation>Exportieren</translation>
    </message>
    <message id="crv_forwards_import">
        <source></source>
        <translation>Importieren</translation>
    </message>
    <message id="crv_forwards_empty">
        <source></source>
        <translation>Keine Weiterleitungen. Fügen Sie eine hinzu, um von diesem Computer aus einen Port eines Ihrer Geräte zu erreichen.</translation>
    </message>
    <message id="crv_forwards_column_device">
        <source></source>
        <translation>Gerät</translation>
    </message>
    <message id="crv_forwards_column_serial">
        <source></source>
        <translation>Seriennummer</translation>
    </message>
    <message id="crv_forwards_column_remote">
        <source></source>
        <translation>Geräteport</translation>
    </message>
    <message id="crv_forwards_column_local">
        <source></source>
        <translation>Lokaler Port</translation>
    </message>
    <message id="crv_forwards_column_state">
        <source></source>
        <translation>Zustand</translation>
    </message>
    <message id="crv_forwards_remove_confirm" numerus="yes">
        <source></source>
        <translation>
            <numerusform>Möchten Sie %n weitergeleiteten Dienst wirklich entfernen?</numerusform>
            <numerusform>Möchten Sie %n weitergeleitete Dienste wirklich entfernen?</numerusform>
        </translation>
    </message>
    <message id="crv_forwards_export_title">
        <source></source>
        <translation>Weiterleitungen exportieren</translation>
    </message>
    <message id="crv_forwards_import_title">
        <source></source>
        <translation>Weiterleitungen importieren</translation>
    </message>
    <message id="crv_forwards_file_filter">
        <source></source>
        <translation>Weiterleitungen (*.json);;Alle Dateien (*)</translation>
    </message>
    <message id="crv_forwards_export_failed">
        <source></source>
        <translation>Die Weiterleitungen konnten nicht nach %1 geschrieben werden: %2</translation>
    </message>
    <message id="crv_state_listening">
        <source></source>
        <translation>Empfangsbereit</translation>
    </message>
    <message id="crv_state_service_unreachable">
        <source></source>
        <translation>Dienst nicht erreichbar seit %1</translation>
    </message>
    <message id="crv_state_relay_unreachable">
        <source></source>
        <translation>Relay nicht erreichbar seit %1</translation>
    </message>
    <message id="crv_state_starting">
        <source></source>
        <translation>Startet</translation>
    </message>
    <message id="crv_state_failed">
        <source></source>
        <translation>Nicht empfangsbereit: %1</translation>
    </message>
    <message id="crv_state_not_allowed">
        <source></source>
        <translation>Nicht erlaubt: %1</translation>
    </message>
    <message id="crv_state_no_device">
        <source></source>
        <translation>Kein Gerät</translation>
    </message>
    <message id="crv_state_not_running">
        <source></source>
        <translation>Läuft nicht</translation>
    </message>
    <message id="crv_state_unknown">
        <source></source>
        <translation>Unbekannt: Der Hintergrunddienst antwortet nicht</translation>
    </message>
    <message id="crv_edit_title_new">
        <source></source>
        <translation>Neue Weiterleitung</translation>
    </message>
    <message id="crv_edit_title_edit">
        <source></source>
        <translation>Weiterleitung bearbeiten</translation>
    </message>
    <message id="crv_edit_back">
        <source></source>
        <translation>Zurück</translation>
    </message>
    <message id="crv_edit_search_placeholder">
        <source></source>
        <translation>Verfügbare Geräte suchen …</translation>
    </message>
    <message id="crv_edit_devices">
        <source></source>
        <translation>Geräte</translation>
    </message>
    <message id="crv_edit_no_devices">
        <source></source>
        <translation>Keine Geräte gefunden.</translation>
    </message>
    <message id="crv_edit_remote_port">
        <source></source>
        <translation>Geräteport</translation>
    </message>
    <message id="crv_edit_local_port">
        <source></source>
        <translation>Lokaler Port</translation>
    </message>
    <message id="crv_edit_restricted">
        <source></source>
        <translation>Nur dieser Computer darf sich verbinden</translation>
    </message>
    <message id="crv_edit_ports_prompt">
        <source></source>
        <translation>Übliche Ports sind 22 (SSH), 80 (HTTP), 443 (HTTPS), 5901 (VNC). </translation>
    </message>
    <message id="crv_edit_ports_link">
        <source></source>
        <translation>Hier</translation>
    </message>
    <message id="crv_edit_ports_suffix">
        <source></source>
        <translation> finden Sie die vollständige Liste.</translation>
    </message>
    <message id="crv_edit_assign">
        <source></source>
        <translation>Zuweisen</translation>
    </message>
    <message id="crv_edit_upgrade_text">
        <source></source>
        <translation>Erweitern Sie Ihren Tarif, um mehr Ports weiterzuleiten.</translation>
    </message>
    <message id="crv_edit_upgrade">
        <source></source>
        <translation>Tarif erweitern</translation>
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
        <translation>Jenseits der Gerätegrenze Ihres Tarifs</translation>
    </message>
    <message id="crv_daemon_not_answering">
        <source></source>
        <translation>VantrelDaemon antwortet nicht, daher wird die Änderung nicht gespeichert. Starten Sie ihn und versuchen Sie es erneut.</translation>
    </message>
    <message id="crv_daemon_refused">
        <source></source>
        <translation>VantrelDaemon hat die Änderung abgelehnt: %1</translation>
    </message>
    <message id="crv_daemon_not_allowed">
        <source></source>
        <translation>VantrelDaemon antwortet nicht, daher wird die Änderung nicht gespeichert: Sie gehören nicht zur Gruppe %1, die ihn nutzen darf. Ein Administrator kann Sie hinzufügen; das gilt ab Ihrer nächsten Anmeldung.</translation>
    </message>
    <message id="crv_admin_refused">
        <source></source>
        <translation>Dafür ist die Zustimmung eines Administrators nötig, und das System hat sie verweigert: Es konnte keine Administratorabfrage angezeigt werden, oder dieses Konto darf keine anfordern.</translation>
    </message>
    <message id="crv_admin_unavailable">
        <source></source>
        <translation>Dafür ist die Zustimmung eines Administrators nötig, aber der Berechtigungsdienst des Systems (polkit) antwortet nicht.</translation>
    </message>
    <message id="crv_save_sign_in_question">
        <source></source>
        <translation>Diese Anmeldung für das nächste Mal speichern?</translation>
    </message>
    <message id="crv_forwards_invalid_format">
        <source></source>
        <translation>Ungültiges Format der Einstellungen.</translation>
    </message>
    <message id="crv_refusal_no_device">
        <source></source>
        <translation>Bitte wählen Sie ein Gerät für die Zuweisung.</translation>
    </message>
    <message id="crv_refusal_bad_remote_port">
        <source></source>
        <translation>Bitte geben Sie eine gültige Portnummer für das Gerät an.</translation>
    </message>
    <message id="crv_refusal_bad_local_port">
        <source></source>
        <translation>Bitte geben Sie eine gültige lokale Portnummer an.</translation>
    </message>
    <message id="crv_refusal_no_remote_port_granted">
        <source></source>
        <translation>Ihr Konto darf keinen Geräteport weiterleiten.</translation>
    </message>
    <message id="crv_refusal_remote_port_not_granted">
        <source></source>
        <translation>Ihr Konto darf den Geräteport %1 nicht weiterleiten; erlaubt sind: %2.</translation>
    </message>
    <message id="crv_refusal_local_port_assigned">
        <source></source>
        <translation>Dieser lokale Port ist bereits vergeben.</translation>
    </message>
    <message id="crv_refusal_local_port_unavailable">
        <source></source>
        <translation>Dieser lokale Port ist belegt oder gesperrt.</translation>
    </message>
    <message id="crv_forwards_column_check">
        <source></source>
        <translation>Ausgewählt</translation>
    </message>
    <message id="crv_forwards_check_row">
        <source></source>
        <translation>Weiterleitung von lokalem Port %1 zu %2, Port %3 auswählen</translation>
    </message>
    <message id="crv_device_chosen">
        <source></source>
        <translation>Ausgewähltes Gerät</translation>
    </message>
    <message id="crv_error_offline">
        <source></source>
        <translation>Sie sind nicht mit dem Internet verbunden. Prüfen Sie Ihr Netzwerk und versuchen Sie es erneut.</translation>
    </message>
    <message id="crv_error_timed_out">
        <source></source>
        <translation>Der Dienst hat nicht rechtzeitig geantwortet. Versuchen Sie es erneut.</translation>
    </message>
    <message id="crv_error_unreachable">
        <source></source>
        <translation>Der Dienst ist nicht erreichbar. Prüfen Sie Ihr Netzwerk und versuchen Sie es erneut.</translation>
    </message>
    <message id="crv_error_insecure">
        <source></source>
        <translation>Es konnte keine sichere Verbindung zum Dienst hergestellt werden.</translation>
    </message>
    <message id="crv_error_unreadable_answer">
        <source></source>
        <translation>Die Antwort des Dienstes konnte nicht gelesen werden.</translation>
    </message>
    <message id="crv_error_with_detail">
        <source></source>
        <translation>%1 (%2)</translation>
    </message>
    <message id="crv_open_in_browser">
        <source></source>
        <translation>Im Browser öffnen</translation>
    </message>
    <message id="crv_open_terminal">
        <source></source>
        <translation>Terminal öffnen</translation>
    </message>
    <message id="crv_open_copy_address">
        <source></source>
        <translation>Adresse kopieren</translation>
    </message>
    <message id="crv_open_mark_web_port">
        <source></source>
        <translation>Port %1 im Browser öffnen</translation>
    </message>
    <message id="crv_desktop_settings">
        <source></source>
        <translation>Desktop</translation>
    </message>
    <message id="crv_desktop_keep_in_tray">
        <source></source>
        <translation>Im Infobereich weiterlaufen, wenn das Fenster geschlossen wird</translation>
    </message>
    <message id="crv_desktop_autostart">
        <source></source>
        <translation>Vantrel bei der Anmeldung starten</translation>
    </message>
    <message id="crv_alert_daemon_silent">
        <source></source>
        <translation>Der Vantrel-Daemon antwortet nicht</translation>
    </message>
    <message id="crv_alert_daemon_silent_body">
        <source></source>
        <translation>Keine Weiterleitung wird bedient, bis er wieder läuft.</translation>
    </message>
    <message id="crv_alert_serving_again">
        <source></source>
        <translation>Eine Weiterleitung wird wieder bedient</translation>
    </message>
    <message id="crv_alert_not_serving">
        <source></source>
        <translation>Eine Weiterleitung wird nicht mehr bedient</translation>
    </message>
    <message id="crv_alert_not_serving_body">
        <source></source>
        <translation>%1: %2</translation>
    </message>
    <message id="crv_tray_open">
        <source></source>
        <translation>Vantrel öffnen</translation>
    </message>
    <message id="crv_tray_forward">
        <source></source>
        <translation>%1:%2 unter localhost:%3</translation>
    </message>
    <message id="crv_tray_signed_out">
        <source></source>
        <translation>Vantrel: abgemeldet</translation>
    </message>
    <message id="crv_tray_daemon_silent">
        <source></source>
        <translation>Vantrel: der Daemon antwortet nicht</translation>
    </message>
    <message id="crv_tray_some_not_serving" numerus="yes">
        <source></source>
        <translation>
            <numerusform>Vantrel: %1 von %n Weiterleitung nicht bedient</numerusform>
            <numerusform>Vantrel: %1 von %n Weiterleitungen nicht bedient</numerusform>
        </translation>
    </message>
    <message id="crv_tray_all_serving">
        <source></source>
        <translation>Vantrel: alle Weiterleitungen werden bedient</translation>
    </message>
    <message id="crv_open_terminal_failed">
        <source></source>
        <translation>%1 konnte nicht gestartet werden, um ein Terminal zu öffnen.</translation>
    </message>
    <message id="crv_desktop_autostart_failed">
        <source></source>
        <translation>Ob Vantrel beim Anmelden startet, ließ sich nicht ändern: %1</translation>
    </message>
</context>
</TS>
