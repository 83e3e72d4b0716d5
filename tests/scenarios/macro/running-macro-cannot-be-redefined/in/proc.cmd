store-procedure p
write-message "a"
store-procedure p
write-message "b"
!endm
run p
