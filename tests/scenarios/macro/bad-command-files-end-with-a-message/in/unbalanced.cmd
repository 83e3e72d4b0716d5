!while TRUE
!while FALSE
!endwhile
