/* One declaration, the text to which the function is added. */
int x;
