/* A program that only starts and exits: the floor of a typical run's time. With an argument it
   also runs the program's plotter command through the command interpreter and waits for it,
   which shows what of a typical run is the interpreter's. */
#include <stdlib.h>

int main(int argc, char** argv) {
  (void)argv;
  if (argc > 1) return system("wgnuplot quelt.gnp -") == -1;
  return 0;
}
