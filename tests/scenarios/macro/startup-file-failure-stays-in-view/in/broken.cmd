store-procedure inner
  no-such-command
!endm
run inner
