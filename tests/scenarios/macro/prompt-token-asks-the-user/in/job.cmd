set %n @"Your name: "
display %n
set %m &cat @"Again: " x
display %m
set %q @Aborted?
display %q
