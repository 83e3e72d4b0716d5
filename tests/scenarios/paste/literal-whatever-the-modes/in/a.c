/* One short line, which ends up below the pasted code. */
xyz
