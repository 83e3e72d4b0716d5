find-file notes.txt
set $line changed
no-such-command
save-file
exit-tovel
