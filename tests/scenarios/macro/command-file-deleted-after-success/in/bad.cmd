set %b 1
-3 forward-character
