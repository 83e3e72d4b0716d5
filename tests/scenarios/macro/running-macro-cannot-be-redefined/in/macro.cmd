1 store-macro
write-message "x"
1 store-macro
write-message "y"
!endm
execute-macro-1
