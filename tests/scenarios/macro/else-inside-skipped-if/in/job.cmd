set %r start
!if FALSE
    !if TRUE
        set %r inner
    !else
        set %r inner-else
    !endif
    set %r skipped
!else
    set %r &cat %r -else
!endif
display %r
