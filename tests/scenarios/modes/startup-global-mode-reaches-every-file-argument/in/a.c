/* One letter, unlike that of b.c, so the files differ. */
a
