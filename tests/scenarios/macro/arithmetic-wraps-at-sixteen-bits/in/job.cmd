set %a &add 32767 1
display %a
set %a &div 7 -2
display %a
set %a &mod -7 2
display %a
set %a &mod 7 -2
display %a
set %a &sin "Hello World" WORLD
display %a
set %a &isn 1.2.3
display %a
set %a &mid abcdef 3 2
display %a
set %a &cat &upp &lef "tilde escapes" 5 ~t~"
display %a
3 exit-tovel
