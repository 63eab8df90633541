/* The I/O limit of the sweep: the program's own two files written again in the program's own
   system calls, nothing computed and nothing formatted. The bytes come from a run of the
   program, mapped from its files; each file goes out in writes of 1024 bytes from where the
   bytes lie, the two in the order the program sends them (below), the rest of each at its
   close, the table first.

   The program places the table's first line, the script's first line, then each row in the
   table and in the script in turn, then the script's last line; a buffer that is full goes
   out when the next byte is to be placed. So the write of a file's bytes [1024 k, 1024 k +
   1024) comes when the line holding byte 1024 (k + 1) is placed: the only work here is to find
   those lines.

   Usage: sweep_io_limit FOLDER   (FOLDER holds the program's QUELT.OUT and quelt.gnp; writes
   QUELT.OUT and quelt.gnp in the current folder) */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

enum { BUFFER = 1024, TABLE = 0, SCRIPT = 1 };

struct Source {
  const char* bytes;
  size_t size;
  size_t sent;     /* bytes written so far */
  size_t line;     /* the line the next write waits for */
  const char* at;  /* where that line starts */
  int fd;
  int ok;
};

static int map(struct Source* s, const char* folder, const char* name) {
  char path[4096];
  if (snprintf(path, sizeof path, "%s/%s", folder, name) >= (int)sizeof path) return 0;
  const int fd = open(path, O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return 0;
  s->size = (size_t)st.st_size;
  s->bytes = s->size == 0 ? "" : mmap(NULL, s->size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  close(fd);
  s->sent = 0;
  s->line = 0;
  s->at = s->bytes;
  return s->bytes != MAP_FAILED;
}

/* Moves `s` on to the line holding byte `sent + BUFFER`, the one whose placing sends the next
   1024 bytes; its number stays SIZE_MAX when no such byte follows (the rest goes at the close). */
static void next_write(struct Source* s) {
  const size_t byte = s->sent + BUFFER;
  if (byte >= s->size) {
    s->line = (size_t)-1;
    return;
  }
  const char* target = s->bytes + byte;
  for (;;) {
    const char* end = memchr(s->at, '\n', (size_t)(s->bytes + s->size - s->at));
    if (end == NULL || end >= target) return;
    s->at = end + 1;
    ++s->line;
  }
}

static void send(struct Source* s, size_t n) {
  if (n > 0 && write(s->fd, s->bytes + s->sent, n) != (ssize_t)n) s->ok = 0;
  s->sent += n;
}

int main(int argc, char** argv) {
  struct Source file[2];
  if (argc < 2 || !map(&file[TABLE], argv[1], "QUELT.OUT") || !map(&file[SCRIPT], argv[1], "quelt.gnp")) return 2;
  file[TABLE].fd = open("QUELT.OUT", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  file[SCRIPT].fd = open("quelt.gnp", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  for (int f = 0; f < 2; ++f) {
    if (file[f].fd < 0) return 2;
    file[f].ok = 1;
    next_write(&file[f]);
  }
  /* Line i of the table is placed before line i of the script, and both before line i + 1. */
  for (;;) {
    const size_t t = file[TABLE].line, s = file[SCRIPT].line;
    if (t == (size_t)-1 && s == (size_t)-1) break;
    struct Source* next = t <= s ? &file[TABLE] : &file[SCRIPT];
    send(next, BUFFER);
    next_write(next);
  }
  int ok = 1;
  for (int f = 0; f < 2; ++f) {
    send(&file[f], file[f].size - file[f].sent);
    ok = close(file[f].fd) == 0 && file[f].ok && ok;
  }
  return ok ? 0 : 1;
}
