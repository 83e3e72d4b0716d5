set %a 5
set $debug TRUE
set %b 1
set %c 2
