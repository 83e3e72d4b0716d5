/* Plain words, not C; only the file's name says C. */
hello world
