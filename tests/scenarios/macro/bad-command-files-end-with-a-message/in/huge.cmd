set %a 99999999999999999999999999
set %b &tim %a %a
!if &equ 1 1
