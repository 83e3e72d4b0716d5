/* One letter, unlike that of a.c, so the files differ. */
b
