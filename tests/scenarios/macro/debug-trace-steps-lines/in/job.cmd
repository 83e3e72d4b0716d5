set $debug TRUE
set %a 1
set %b 2
display %b
