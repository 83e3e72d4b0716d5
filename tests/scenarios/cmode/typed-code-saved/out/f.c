/* Tabs indent the function's body, while the directive keeps the left edge. */
int x;
int f(void)
{
	if (x) {
#define Y
		y(a[1]);
	}
	return 0;
}

