/* One word that tells this file from its namesake in sub. */
top
