/* A program that only starts and exits: the floor of a typical run's time. */
int main(void) { return 0; }
