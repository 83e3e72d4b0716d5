find-file notes.txt
set $search BETA
hunt-forward
display $match
display $curcol
set $searchpnt 1
beginning-of-file
hunt-forward
display $curcol
set %p &sin $line gam
display %p
