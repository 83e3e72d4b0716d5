set $debug TRUE
set %a 1
