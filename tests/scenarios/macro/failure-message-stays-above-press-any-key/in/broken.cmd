write-message "first"
no-such-command
