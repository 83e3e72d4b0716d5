find-file "sub/main.c"
