int x; /* c */
