set %a 1
