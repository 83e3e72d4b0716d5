store-procedure xh
  !force delete-buffer c.txt
!endm
