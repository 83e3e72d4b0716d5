set %x 5
set %x &div 1 0
display %x
