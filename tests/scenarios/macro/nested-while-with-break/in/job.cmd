set %out ""
set %i 0
!while &les %i 3
    set %i &add %i 1
    set %j 0
    !while TRUE
        set %j &add %j 1
        !if &equ %j %i
            !break
        !endif
        set %out &cat %out .
    !endwhile
    set %out &cat %out %i
!endwhile
display %out
