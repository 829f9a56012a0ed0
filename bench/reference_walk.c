/* The reference for whole-run timings over many small files: a plain walk of a folder tree
 * that reads every regular file, whole, into one reused buffer and does nothing else with it.
 * One thread, no checksums, no names compared; what any program that reads the files must
 * pay at least once.
 *
 *   reference_walk FOLDER      prints the number of files and bytes read
 *
 * Built by bench/whole_run.sh with the system's C compiler. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

static unsigned char *buffer;
static size_t capacity;
static unsigned long long files, bytes;

static void ReadFile(int dirFd, const char *name) {
  int fd = openat(dirFd, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0 && (size_t)st.st_size > capacity) {
    free(buffer);
    capacity = (size_t)st.st_size;
    buffer = malloc(capacity);
    if (buffer == NULL) exit(1);
  }
  ssize_t n;
  while ((n = read(fd, buffer, capacity)) > 0) bytes += (unsigned long long)n;
  close(fd);
  ++files;
}

static void Walk(int dirFd) {
  DIR *dir = fdopendir(dirFd);
  if (dir == NULL) {
    close(dirFd);
    return;
  }
  struct dirent *e;
  while ((e = readdir(dir)) != NULL) {
    if (e->d_name[0] == '.' && (e->d_name[1] == '\0' || (e->d_name[1] == '.' && e->d_name[2] == '\0')))
      continue;
    if (e->d_type == DT_DIR) {
      int sub = openat(dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (sub >= 0) Walk(sub);
    } else if (e->d_type == DT_REG) {
      ReadFile(dirfd(dir), e->d_name);
    }
  }
  closedir(dir);
}

int main(int argc, char **argv) {
  int root = open(argc > 1 ? argv[1] : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return 1;
  capacity = 1 << 20;
  buffer = malloc(capacity);
  if (buffer == NULL) return 1;
  Walk(root);
  printf("%llu files, %llu bytes\n", files, bytes);
  return 0;
}
