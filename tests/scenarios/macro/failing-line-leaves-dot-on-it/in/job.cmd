set %a one
set %a two
-3 forward-character
set %a three
