/* One word that tells this file from its namesake above. */
below
