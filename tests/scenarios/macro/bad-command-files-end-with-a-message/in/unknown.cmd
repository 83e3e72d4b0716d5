set %a 1
!frobnicate
