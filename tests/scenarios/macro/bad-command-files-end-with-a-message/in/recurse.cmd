store-procedure again
again
!endm
again
