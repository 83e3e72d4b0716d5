newline
newline
beginning-of-file
set $line abcdefghij
4 forward-character
display $curcol
set %n 2
%n forward-character
display $curcol
&add 1 1 backward-character
display $curcol
-3 forward-character
display $curcol
