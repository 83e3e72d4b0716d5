store-procedure show
    ; this comment is not stored
        set %count &add %count 1
!endm
set %count 0
show
run show
execute-procedure show
display %count
set %l #[show]
display %l
set %l #[show]
display %l
