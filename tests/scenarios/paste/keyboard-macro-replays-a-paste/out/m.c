/* The same block twice, with its lines left unindented both times. */
if (a) {
b;
}
if (a) {
b;
}
