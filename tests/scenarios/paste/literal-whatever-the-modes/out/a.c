int main() {
    if (a) {
        b(); /* longer than ten */
    }
}
#define X (1)
xyz
