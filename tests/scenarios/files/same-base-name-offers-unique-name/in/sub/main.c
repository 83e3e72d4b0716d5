/* The content differs from the upper main.c, though the base name is equal. */
below
