store-procedure rh
  select-buffer b.txt
  !force delete-buffer c.txt
!endm
store-procedure wh
  select-buffer b.txt
!endm
