/* The hand-written peer of the sweep: the program's answers and arithmetic in the program's
   order (one exponential per term), each row's two F8.3 fields formatted by hand into one big
   buffer, and each file written with one system call.

   Usage: sweep_hand < answers   (writes QUELT.OUT and quelt.gnp in the current folder) */
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

#include "hand_f83.h"

enum { MAX_MODES = 50, ROW = 22 };

static int write_all(const char* name, struct iovec* parts, int count) {
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return 0;
  size_t total = 0;
  for (int i = 0; i < count; ++i) total += parts[i].iov_len;
  ssize_t sent = writev(fd, parts, count);
  return close(fd) == 0 && sent == (ssize_t)total;
}

int main(void) {
  float t_initial, t_step, t_final, einstein_temp[MAX_MODES];
  int mode_count, degeneracy[MAX_MODES];
  if (scanf("%f %f %f %d", &t_initial, &t_step, &t_final, &mode_count) != 4 || mode_count > MAX_MODES) return 2;
  for (int i = 0; i < mode_count; ++i)
    if (scanf("%f %d", &einstein_temp[i], &degeneracy[i]) != 2) return 2;

  size_t capacity = 1 << 20, used = 0;
  char* rows = malloc(capacity);
  if (rows == NULL) return 2;
  float temperature = t_initial;
  for (int more = 1; more;) {
    double cv_over_r = 0.0;
    if (temperature > 0.0f) {
      for (int i = 0; i < mode_count; ++i) {
        const double x = (double)einstein_temp[i] / (double)temperature;
        double term = 0.0;
        if (!(x > 30.0)) {
          const double a = exp(x);
          const double d = a - 1.0;
          term = a * (x * x) / (d * d);
        }
        cv_over_r = term * (double)degeneracy[i] + cv_over_r;
      }
    }
    if (capacity - used < ROW) {
      capacity *= 2;
      rows = realloc(rows, capacity);
      if (rows == NULL) return 2;
    }
    char* r = rows + used;
    r[0] = r[1] = r[10] = r[11] = ' ';
    hand_f83(r + 2, (double)temperature);
    hand_f83(r + 12, cv_over_r);
    r[20] = '\r';
    r[21] = '\n';
    used += ROW;
    const double s = (double)temperature + (double)t_step;
    temperature = (float)s;
    more = !(s > (double)t_final);
  }
  struct iovec table[] = {{"    T(K)     Cv/R\r\n", 19}, {rows, used}};
  struct iovec script[] = {{" plot '-' with lines\r\n", 22}, {rows, used}, {" e\r\n", 4}};
  return write_all("QUELT.OUT", table, 2) && write_all("quelt.gnp", script, 3) ? 0 : 1;
}
