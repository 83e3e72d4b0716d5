store-procedure rh
  select-buffer b.txt
!endm
