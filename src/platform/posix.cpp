// POSIX side of the platform seam.
//
// Windows gives talvo sharing modes and its own error numbers; here sharing is built from
// flock (a shared lock on the input, an exclusive one on the output, on regular files only, as
// Windows shares devices freely) and errno is mapped onto the Windows numbers that the console
// texts are keyed on. Paths are bytes to the system, which knows nothing of double-byte
// characters: a '/' byte always separates. The program's own console texts follow the character
// set that the user's locale names, from tables of their own (text::FromCp932): no converter or
// locale of the system is loaded, so a static program shows them as a dynamic one does.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/platform.h"

namespace talvo::platform {
namespace {

constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kSharingViolation = 32;
constexpr int kFileExists = 80;
constexpr int kInvalidParameter = 87;
constexpr int kBrokenPipe = 109;
constexpr int kDiskFull = 112;
constexpr int kBusy = 170;
constexpr int kFilenameTooLong = 206;
constexpr int kFileTooLarge = 223;
constexpr int kNotReady = 21;
constexpr int kIoDevice = 1117;
constexpr int kGeneralFailure = 31;

std::string CString(std::string_view s) { return std::string(s); }

// open(2), made again when a signal interrupts it: opening a named pipe waits for its other end.
int Open(const char* name, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = ::open(name, flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// The folder `name` lies in, with its '/' ("/" itself for a name directly under it); empty for a
// name in the working directory.
std::string FolderOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// Whether the folder the system looked in for `path` exists: the part before the last '/'.
bool ParentExists(std::string_view path) {
  const std::string folder = FolderOf(std::string(path));
  if (folder.empty()) return true;  // the working directory
  struct stat st;
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The Windows number for an errno. `path` tells "file not found" from "path not found".
int MapErrno(int err, std::string_view path = {}) {
  switch (err) {
    case 0: return kGeneralFailure;
    case ENOENT: return path.empty() || ParentExists(path) ? kFileNotFound : kPathNotFound;
    case ENOTDIR: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return kAccessDenied;
    case EBADF: return kInvalidHandle;
    case ETXTBSY: return kSharingViolation;
    // A non-blocking stream with nothing to give or no room yet; flock's conflict, the same
    // number on most systems, is told where it is asked for.
    case EAGAIN: return kNotReady;
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK: return kNotReady;
#endif
    case EEXIST: return kFileExists;
    case EINVAL: return kInvalidParameter;
    case EPIPE: return kBrokenPipe;
    case ENOSPC:
    case EDQUOT: return kDiskFull;
    case EBUSY: return kBusy;
    case ENAMETOOLONG:
    case ELOOP: return kFilenameTooLong;
    case EFBIG: return kFileTooLarge;
    case ENXIO:
    case ENODEV: return kNotReady;
    case EIO: return kIoDevice;
    default: return kGeneralFailure;
  }
}

// Only regular files are ever "the same file": a terminal, a pipe or a device may be read and
// written at once, as Windows allows for devices.
bool SameFile(const struct stat& a, const struct stat& b) {
  return S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

int Descriptor(Handle h) { return static_cast<int>(h); }

// Whether a call that failed with `err` is to be made again once `fd` is ready for `events`: a
// stream left non-blocking by another program that shares it (a console, a pipe) has nothing to
// give, or no room, yet. Waits until it has, as a blocking stream would.
bool WaitedUntilReady(int fd, short events, int err) {
  if (err != EAGAIN && err != EWOULDBLOCK) return false;
  pollfd ready{fd, events, 0};
  return ::poll(&ready, 1, -1) >= 0 || errno == EINTR;
}

// Writes all the bytes of the pieces, or as many as the system took before it failed. They go
// in one writev for as many of them as it takes at once: a run of pieces costs the system one
// write, not one for each.
IoResult WriteAll(int fd, std::span<const std::string_view> pieces) {
  constexpr std::size_t kMostAtOnce = 64;  // well within every system's IOV_MAX
  std::size_t done = 0;
  std::size_t next = 0;  // the first piece not wholly written
  std::size_t skip = 0;  // bytes of it already written
  for (;;) {
    std::array<iovec, kMostAtOnce> iov;
    int count = 0;
    for (std::size_t k = next; k < pieces.size() && count < static_cast<int>(kMostAtOnce); ++k) {
      const std::size_t from = k == next ? skip : 0;
      if (pieces[k].size() == from) continue;  // writev would take an empty piece as nothing
      iov[static_cast<std::size_t>(count)].iov_base = const_cast<char*>(pieces[k].data() + from);
      iov[static_cast<std::size_t>(count)].iov_len = pieces[k].size() - from;
      ++count;
    }
    if (count == 0) return {done, 0};
    const ssize_t n = ::writev(fd, iov.data(), count);
    if (n < 0) {
      if (errno == EINTR || WaitedUntilReady(fd, POLLOUT, errno)) continue;
      return {done, MapErrno(errno)};
    }
    if (n == 0) return {done, kDiskFull};  // the system took nothing and said nothing
    done += static_cast<std::size_t>(n);
    // Steps past what was taken, which may end anywhere within a piece.
    for (auto left = static_cast<std::size_t>(n); left != 0;) {
      const std::size_t rest = pieces[next].size() - skip;
      if (left < rest) {
        skip += left;
        break;
      }
      left -= rest;
      ++next;
      skip = 0;
    }
  }
}

IoResult WriteAll(int fd, std::string_view bytes) { return WriteAll(fd, std::span(&bytes, 1)); }

// The console's character set, set once by Initialize.
text::ConsoleCharset console_charset = text::ConsoleCharset::kCp932;

// `own` in the console's character set.
std::optional<std::string> ToConsole(std::string_view own) {
  return text::FromCp932(own, console_charset);
}

std::atomic<InterruptionHook> interruption_hook{nullptr};

// The signals that interrupt a run; fixed before the thread that waits for them starts.
sigset_t interruptions;

// The pipe by which a thread that takes an interruption hands it to the thread waiting for it:
// a signal may be sent to the process, which any thread may take, or to one of its threads
// (tgkill), which only that thread can take; either way it reaches the waiting thread.
int interruption_pipe[2] = {-1, -1};

// Runs on whichever thread takes the signal, whatever it was doing: only hands the signal on.
void HandOnInterruption(int sig) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(sig);
  (void)!::write(interruption_pipe[1], &number, 1);
  errno = saved;
}

// Waits for an interruption, runs the hook, then ends the process with the signal's own
// default action.
void* AwaitInterruption(void*) {
  unsigned char number = 0;
  while (::read(interruption_pipe[0], &number, 1) != 1) {
  }
  const int sig = number;
  if (const InterruptionHook hook = interruption_hook.load()) hook();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
  ::_exit(128 + sig);  // not reached: the default action of each of these ends the process
}

// Adds `sig` to the interruptions unless the process was started with it ignored (nohup, a
// background job): that stays ignored.
void WatchFor(int sig) {
  struct sigaction now;
  if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) {
    ::sigaddset(&interruptions, sig);
  }
}

// Interruptions are handed to one thread that waits for them, so that the hook can wait for a
// write under way. Every signal that can be caught and whose default action ends the process
// is one, whatever sends it, to the process or to any of its threads: a shell's kill, a timer,
// the soft limit of CPU time (the hard limit kills outright). SIGPIPE and SIGXFSZ are ignored
// (Initialize); the signals of a fault in the program itself (SIGSEGV, SIGABRT, ...) are not
// interruptions.
void WatchForInterruptions() {
  ::sigemptyset(&interruptions);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                        SIGPROF, SIGXCPU}) {
    WatchFor(sig);
  }
#if defined(SIGPOLL) && defined(SIGIO) && SIGPOLL == SIGIO
  WatchFor(SIGIO);  // it ends the process where it is System V's SIGPOLL; BSD ignores it
#endif
#if defined(SIGPWR)
  WatchFor(SIGPWR);
#endif
#if defined(SIGSTKFLT)
  WatchFor(SIGSTKFLT);
#endif
#if defined(SIGRTMIN)
  // The C library keeps the real-time signals below SIGRTMIN for its own threads.
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) WatchFor(sig);
#endif
  // Without the pipe or the thread the signals keep their default action, as before.
  if (::pipe(interruption_pipe) != 0) return;
  for (const int end : interruption_pipe) ::fcntl(end, F_SETFD, FD_CLOEXEC);
  // A handler never waits: a pipe full of interruptions already holds one to act on.
  ::fcntl(interruption_pipe[1], F_SETFL, ::fcntl(interruption_pipe[1], F_GETFL) | O_NONBLOCK);
  pthread_attr_t attr;
  bool started = false;
  if (::pthread_attr_init(&attr) == 0) {
    ::pthread_attr_setstacksize(&attr, 256 * 1024);  // it needs little; keep the address space
    ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t waiter;
    started = ::pthread_create(&waiter, &attr, AwaitInterruption, nullptr) == 0;
    ::pthread_attr_destroy(&attr);
  }
  if (!started) return;
  struct sigaction handing_on = {};
  handing_on.sa_handler = HandOnInterruption;
  handing_on.sa_mask = interruptions;
  // No SA_RESTART: a call that a restart would resume, a run-time library that holds the
  // handler back until the call returns (ThreadSanitizer) would wait on for ever. Every call
  // here that can block goes on after EINTR by itself.
  handing_on.sa_flags = 0;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (::sigismember(&interruptions, sig) == 1) ::sigaction(sig, &handing_on, nullptr);
  }
}

// A standard stream left closed would be taken by the next file opened, and the console texts
// meant for it would go into that file.
void OpenClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = Open("/dev/null", O_RDWR);  // the lowest free descriptor: this one
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

std::atomic<OutputStepHook> output_step_hook{nullptr};

void OutputStepReached(OutputStep step, std::string_view path) {
  if (const OutputStepHook hook = output_step_hook.load()) hook(step, path);
}

// A name for a file of this process's own beside `name`, in the same folder (so that it can be
// linked to `name`): never one that another process makes.
std::string NameBeside(const std::string& name) {
  static std::atomic<unsigned> made{0};
  return FolderOf(name) + ".talvo-" + std::to_string(::getpid()) + "-" +
         std::to_string(made++) + ".new";
}

// Gives the file that `fd` holds, locked first, the name `name`, unless `name` is there. Returns
// `fd`, or -1 with errno set and `fd` closed.
int LockAndName(int fd, const char* made_as, const std::string& name) {
  int err = 0;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    err = errno;
  } else {
    OutputStepReached(OutputStep::kMade, name);
    if (::linkat(AT_FDCWD, made_as, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) err = errno;
  }
  if (err != 0) {
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

#ifdef O_TMPFILE
// The same by a file made without a name (Linux), reached for its naming through /proc: nothing
// of it is left behind, whatever ends the process before it is named. -1 with errno set when
// no file was made, as for CreateLocked.
int CreateUnnamedLocked(const std::string& name) {
  const std::string folder = FolderOf(name);
  const int fd =
      Open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return LockAndName(fd, self.c_str(), name);
}
#endif

// Makes the file `name`, already locked for writing when it gets that name: no other run can
// open it before the lock is held, so no other run ever takes a file that this one made, and
// this one never has to take back one that another run may hold. Returns the descriptor, -1
// with errno set when no file was made: EEXIST when `name` is there (made meanwhile, or a
// symbolic link), anything else when this way of making it is not to be had here.
int CreateLocked(const std::string& name) {
#ifdef O_TMPFILE
  // A file system without unnamed files, or a system without /proc, leaves the named way.
  if (const int fd = CreateUnnamedLocked(name); fd >= 0 || errno == EEXIST) return fd;
#endif
  // Made under a name of its own beside `name`, which goes once `name` is given; a process
  // ended in between leaves it behind.
  std::string beside;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
    beside = NameBeside(name);
    fd = Open(beside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return -1;
  }
  if (fd < 0) return -1;
  fd = LockAndName(fd, beside.c_str(), name);
  const int err = errno;
  ::unlink(beside.c_str());  // the file keeps `name`, or goes
  errno = err;
  return fd;
}

// Opens `name` for writing, creating it where it is missing; `created` says whether this open
// made the file, which it then holds locked for writing. A file that was there is never taken
// for one made here. A symbolic link to nothing is followed and its target created, as a plain
// O_CREAT does; that file is not counted as made here.
int OpenForWriting(const std::string& name, bool& created) {
  created = false;
  int fd = Open(name.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd >= 0 || errno != ENOENT) return fd;
  fd = CreateLocked(name);
  if (fd >= 0) {
    created = true;
    return fd;
  }
  if (errno == EEXIST) return Open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  // No file of its own to link (a file system without links, a folder that cannot be written):
  // made under its name, and locked the moment after. Another run may take it in that moment;
  // it is then that run's, and left to it. An error here is the one the name itself gives.
  fd = Open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) fd = Open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  return fd;
}

}  // namespace

void Initialize() {
  OpenClosedStandardStreams();
  // A closed pipe on standard output must come back as a write failure, not kill the process;
  // so must a write beyond the file-size limit (EFBIG), so that the output is cut back to its
  // whole lines and the failure is told.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  // Taken from the locale's name, whether or not that locale is installed: a job started by
  // cron under a locale the system lacks still gets the texts its name asks for.
  console_charset = text::ConsoleCharsetOf(text::DecidingLocaleName(
      std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")));
  WatchForInterruptions();
}

std::vector<std::string> Arguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int k = 1; k < argc; ++k) args.emplace_back(argv[k]);
  return args;
}

std::string ProgramName(int argc, char** argv) {
  if (argc < 1 || argv[0] == nullptr) return "talvo";
  const std::string_view path = argv[0];
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

char DirectorySeparator() noexcept { return '/'; }

bool IsExistingFile(std::string_view path) {
  struct stat st;
  return ::stat(CString(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsExistingDirectory(std::string_view path) {
  if (path.empty()) return false;
  struct stat st;
  return ::stat(CString(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

OpenResult OpenInput(std::string_view path) {
  const int fd = Open(CString(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {-1, MapErrno(errno, path)};
  // Others may go on reading; a run writing this file holds an exclusive lock and wins.
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_SH | LOCK_NB) != 0 &&
      errno == EWOULDBLOCK) {
    ::close(fd);
    return {-1, kSharingViolation};
  }
  return {fd, 0};
}

OpenResult CreateOutput(std::string_view path, Handle input) {
  const std::string name = CString(path);
  struct stat in_st;
  const bool have_input = ::fstat(Descriptor(input), &in_st) == 0;

  struct stat st;
  if (::stat(name.c_str(), &st) == 0) {
    // Refused for what the file is before anyone else's use of it is looked at, as Windows
    // checks access before sharing. A file without any write bit is read-only, whoever runs the
    // program (root included).
    if (S_ISDIR(st.st_mode)) return {-1, kAccessDenied};
    if (S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      return {-1, kAccessDenied};
    }
    if (have_input && SameFile(st, in_st)) return {-1, kSharingViolation};
  }

  // No O_TRUNC: the file is cut only once it is known to be ours, so a failed open leaves an
  // existing file exactly as it was. Nothing is ever removed: a file made here was locked before
  // anyone else could open it, and one that another run took in the moment after its making is
  // that run's.
  bool created = false;
  const int fd = OpenForWriting(name, created);
  if (fd < 0) return {-1, MapErrno(errno, path)};
  OutputStepReached(OutputStep::kOpened, path);
  const auto give_up = [fd](int code) {
    ::close(fd);
    return OpenResult{-1, code};
  };
  struct stat out_st;
  if (::fstat(fd, &out_st) != 0) return give_up(MapErrno(errno));
  if (have_input && SameFile(out_st, in_st)) return give_up(kSharingViolation);
  const bool regular = S_ISREG(out_st.st_mode);
  if (regular && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    OutputStepReached(OutputStep::kRefused, path);
    return give_up(kSharingViolation);
  }
  if (regular && out_st.st_size != 0 && ::ftruncate(fd, 0) != 0) return give_up(MapErrno(errno));
  return {fd, 0};
}

void SetOutputStepHook(OutputStepHook hook) noexcept { output_step_hook.store(hook); }

bool IsDiskFile(Handle file) {
  struct stat st;
  return ::fstat(Descriptor(file), &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
}

IoResult Read(Handle file, char* data, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(Descriptor(file), data, size);
    if (n >= 0) return {static_cast<std::size_t>(n), 0};
    if (errno != EINTR) return {0, MapErrno(errno)};
  }
}

IoResult Write(Handle file, std::span<const std::string_view> pieces) {
  return WriteAll(Descriptor(file), pieces);
}

void SetInterruptionHook(InterruptionHook hook) noexcept { interruption_hook.store(hook); }

void Truncate(Handle file, std::uint64_t size) {
  struct stat st;
  if (::fstat(Descriptor(file), &st) == 0 && S_ISREG(st.st_mode)) {
    (void)!::ftruncate(Descriptor(file), static_cast<off_t>(size));
  }
}

int Close(Handle file) {
  return ::close(Descriptor(file)) == 0 ? 0 : MapErrno(errno);
}

std::string ConsoleBytes(const text::ConsoleText& text) {
  if (console_charset == text::ConsoleCharset::kCp932) return text.Bytes();
  return text.Join(ToConsole);
}

std::size_t ConsoleCharacterLength(std::string_view bytes) noexcept {
  return text::ConsoleCharacterLength(bytes, console_charset);
}

int WriteStandardOutput(std::string_view bytes) {
  return WriteAll(STDOUT_FILENO, bytes).code;
}

int WriteStandardError(std::string_view bytes) {
  return WriteAll(STDERR_FILENO, bytes).code;
}

int WriteReport(std::string_view bytes) { return WriteStandardError(bytes); }

int ReadStandardInputLine() {
  // One byte at a time, so that nothing after the line is taken from a shared input.
  for (;;) {
    char c;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 0) return 0;
    if (n < 0) {
      // The pause waits for a line or the end of input however standard input was left.
      if (errno == EINTR || WaitedUntilReady(STDIN_FILENO, POLLIN, errno)) continue;
      return MapErrno(errno);
    }
    if (c == '\n') return 0;
  }
}

std::uint32_t ImageOffset(std::uintptr_t address) noexcept {
  // The start of the image that holds the code: the program's, or the shared library's when
  // the core runs as libtalvo.so (the linker gives a shared library no __executable_start).
  Dl_info image{};
  const std::uintptr_t start =
      dladdr(reinterpret_cast<void*>(address), &image) != 0
          ? reinterpret_cast<std::uintptr_t>(image.dli_fbase)
          : 0;
  return static_cast<std::uint32_t>(address - start);
}

}  // namespace talvo::platform
