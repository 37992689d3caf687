// Put before the C library (LD_PRELOAD) of the program under test: the file named by
// TALVO_TEST_FAIL_CLOSE is closed as usual, and then its close is told as failed with EIO, as a
// network file system tells data that it could not write back until the file was closed.
#include <dlfcn.h>
#include <errno.h>
#include <sys/stat.h>

#include <cstdlib>

extern "C" int close(int fd) {
  using Close = int (*)(int);
  static const Close real = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "close"));
  bool fail = false;
  if (const char* name = std::getenv("TALVO_TEST_FAIL_CLOSE")) {
    struct stat named;
    struct stat held;
    fail = ::stat(name, &named) == 0 && ::fstat(fd, &held) == 0 && named.st_dev == held.st_dev &&
           named.st_ino == held.st_ino;
  }
  const int r = real(fd);
  if (fail && r == 0) {
    errno = EIO;
    return -1;
  }
  return r;
}
