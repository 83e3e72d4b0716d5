set %r none
!goto loop
set %r after-goto
    *loop
set %r indented
*loop2
set %r &cat %r -prefix
display %r
!goto nowhere
