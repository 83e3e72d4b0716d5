/* The content differs from sub/main.c, though the base name is equal. */
top
