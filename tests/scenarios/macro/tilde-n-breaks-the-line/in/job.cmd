newline
newline
beginning-of-file
set $line abcdefghij
set $line "one~ntwo"
beginning-of-file
display $line
next-line
display $line
display $curline
