/* The hand-written peer of the sweep: the program's answers and arithmetic in the program's
   order (one exponential per term), each row's two F8.3 fields formatted by hand. Each file is
   written in one of two ways:
   - by default, all rows in one big buffer and each file with one system call;
   - with "calls", the system calls the program makes: each file through a buffer of its own of
     1024 bytes, sent when full and a byte more is to go in, the two files in turn as the rows
     fill them, the rest of each when it is closed (the table first).

   Usage: sweep_hand [calls] < answers   (writes QUELT.OUT and quelt.gnp in the current folder) */
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

#include "hand_f83.h"

enum { MAX_MODES = 50, ROW = 22, BUFFER = 1024 };

static const char TABLE_HEADER[] = "    T(K)     Cv/R\r\n";
static const char SCRIPT_HEADER[] = " plot '-' with lines\r\n";
static const char SCRIPT_END[] = " e\r\n";

static int write_all(const char* name, struct iovec* parts, int count) {
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return 0;
  size_t total = 0;
  for (int i = 0; i < count; ++i) total += parts[i].iov_len;
  ssize_t sent = writev(fd, parts, count);
  return close(fd) == 0 && sent == (ssize_t)total;
}

/* A file written through a buffer of BUFFER bytes, as the program writes it. */
struct File {
  int fd;
  int ok;
  size_t used;
  char bytes[BUFFER];
};

static void file_open(struct File* f, const char* name) {
  f->fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  f->ok = f->fd >= 0;
  f->used = 0;
}

static void file_send(struct File* f) {
  if (f->used > 0 && write(f->fd, f->bytes, f->used) != (ssize_t)f->used) f->ok = 0;
  f->used = 0;
}

static void file_put(struct File* f, const char* bytes, size_t n) {
  while (n > 0) {
    if (f->used == BUFFER) file_send(f);
    size_t k = BUFFER - f->used < n ? BUFFER - f->used : n;
    memcpy(f->bytes + f->used, bytes, k);
    f->used += k;
    bytes += k;
    n -= k;
  }
}

static int file_close(struct File* f) {
  file_send(f);
  return f->fd >= 0 && close(f->fd) == 0 && f->ok;
}

int main(int argc, char** argv) {
  const int calls = argc > 1 && strcmp(argv[1], "calls") == 0;
  float t_initial, t_step, t_final, einstein_temp[MAX_MODES];
  int mode_count, degeneracy[MAX_MODES];
  if (scanf("%f %f %f %d", &t_initial, &t_step, &t_final, &mode_count) != 4 || mode_count > MAX_MODES) return 2;
  for (int i = 0; i < mode_count; ++i)
    if (scanf("%f %d", &einstein_temp[i], &degeneracy[i]) != 2) return 2;

  static struct File table_file, script_file;
  size_t capacity = calls ? ROW : 1 << 20, used = 0;
  char* rows = malloc(capacity);
  if (rows == NULL) return 2;
  if (calls) {
    file_open(&table_file, "QUELT.OUT");
    file_open(&script_file, "quelt.gnp");
    file_put(&table_file, TABLE_HEADER, sizeof TABLE_HEADER - 1);
    file_put(&script_file, SCRIPT_HEADER, sizeof SCRIPT_HEADER - 1);
  }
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
    if (calls) {
      file_put(&table_file, r, ROW);
      file_put(&script_file, r, ROW);
    } else {
      used += ROW;
    }
    const double s = (double)temperature + (double)t_step;
    temperature = (float)s;
    more = !(s > (double)t_final);
  }
  if (calls) {
    file_put(&script_file, SCRIPT_END, sizeof SCRIPT_END - 1);
    const int table_ok = file_close(&table_file);
    return table_ok && file_close(&script_file) ? 0 : 1;
  }
  struct iovec table[] = {{(void*)TABLE_HEADER, sizeof TABLE_HEADER - 1}, {rows, used}};
  struct iovec script[] = {{(void*)SCRIPT_HEADER, sizeof SCRIPT_HEADER - 1}, {rows, used}, {(void*)SCRIPT_END, sizeof SCRIPT_END - 1}};
  return write_all("QUELT.OUT", table, 2) && write_all("quelt.gnp", script, 3) ? 0 : 1;
}
