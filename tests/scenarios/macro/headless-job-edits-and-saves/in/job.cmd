find-file notes.txt
beginning-of-file
next-line
set $line &cat &upp $line " (checked)"
end-of-file
previous-line
set $line "last line"
save-file
exit-tovel
