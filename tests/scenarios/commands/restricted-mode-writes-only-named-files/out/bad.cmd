write-message "ran"
no-such-command
