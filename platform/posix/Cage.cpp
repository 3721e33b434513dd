#include "Cage.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <seccomp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "FileIO.h"
#include "Process.h"

extern char** environ;

namespace {

// Where the helper finds what it was handed.
constexpr int kFileDescriptor = 3;
constexpr int kPipeDescriptor = 4;
constexpr int kGoAheadDescriptor = 5;

// How often the program looks at the helper's processor time while it
// waits for its answer.
constexpr int kWatchMilliseconds = 20;

// A helper whose processor time stays under its limit but that does not
// answer (waiting on something forever) is ended after this much more time
// than its limit allows, at least this long.
constexpr double kSlackSeconds = 10;

rlim_t Seconds(double seconds) { return static_cast<rlim_t>(std::ceil(std::max(seconds, 0.0))); }

// The limits, as the helper's first arguments carry them:
// "<program's pid>,<cpu>,<most cpu>,<memory>,<most memory>".
std::string LimitsArgument(const TCageLimits& limits, const TCageLimits& most) {
  char text[160];
  std::snprintf(text, sizeof text, "%ld,%.3f,%.3f,%lld,%lld", static_cast<long>(getpid()), limits.cpuSeconds,
                most.cpuSeconds, limits.memoryBytes, most.memoryBytes);
  return text;
}

double ElapsedSeconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

struct TCage::Child {
  pid_t pid = -1;
  int pipe = -1;     // the answer's end
  int goAhead = -1;  // the go-ahead's end
  clockid_t clock{};
  bool haveClock = false;
  TCageLimits limits;
  TCageLimits most;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  bool endedForTime = false;
  bool reaped = false;
  int status = 0;

  void EndForTime() {
    if (!endedForTime) kill(pid, SIGKILL);
    endedForTime = true;
  }

  double Cpu() const {
    if (!haveClock || reaped) return 0;
    timespec now{};
    if (clock_gettime(clock, &now) != 0) return 0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
  }

  // True while the helper may go on.
  bool WithinLimits() {
    if (endedForTime) return false;
    if (Cpu() > limits.cpuSeconds || ElapsedSeconds(started) > std::max(2 * limits.cpuSeconds, 0.0) + kSlackSeconds) {
      EndForTime();
      return false;
    }
    return true;
  }
};

TCage::TCage(const std::string& program, const std::vector<std::string>& arguments, const TOpenedFile& file,
             TCageLimits limits, TCageLimits most)
    : fChild(std::make_unique<Child>()) {
  fChild->limits = limits;
  fChild->most = most;
  const auto cannotStart = [&] { return EFOpenError(FormatText(kCannotOpenFileText, {program})); };

  int answer[2];
  int goAhead[2];
  if (pipe2(answer, O_CLOEXEC) != 0) throw cannotStart();
  // A socket, not a pipe: the program writes to it with MSG_NOSIGNAL, so
  // that a helper that has gone cannot end the program with SIGPIPE.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, goAhead) != 0) {
    close(answer[0]);
    close(answer[1]);
    throw cannotStart();
  }
  // Out of the way of the descriptors they become in the helper.
  const int fileCopy = fcntl(static_cast<int>(file.SystemHandle()), F_DUPFD_CLOEXEC, 10);
  const int pipeCopy = fcntl(answer[1], F_DUPFD_CLOEXEC, 10);
  const int goAheadCopy = fcntl(goAhead[0], F_DUPFD_CLOEXEC, 10);
  close(answer[1]);
  close(goAhead[0]);

  std::vector<std::string> all = {program, std::to_string(kFileDescriptor), std::to_string(kPipeDescriptor),
                                  std::to_string(kGoAheadDescriptor), LimitsArgument(limits, most)};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  for (int standard = 0; standard < 3; ++standard) {
    posix_spawn_file_actions_addopen(&actions, standard, "/dev/null", standard == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, fileCopy, kFileDescriptor);
  posix_spawn_file_actions_adddup2(&actions, pipeCopy, kPipeDescriptor);
  posix_spawn_file_actions_adddup2(&actions, goAheadCopy, kGoAheadDescriptor);
  posix_spawn_file_actions_addclosefrom_np(&actions, kGoAheadDescriptor + 1);
  // Nothing of the program's signal handling goes over.
  sigset_t none;
  sigset_t all_signals;
  sigemptyset(&none);
  sigfillset(&all_signals);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all_signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const int failed = (fileCopy < 0 || pipeCopy < 0 || goAheadCopy < 0)
                         ? EBADF
                         : posix_spawn(&fChild->pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (fileCopy >= 0) close(fileCopy);
  if (pipeCopy >= 0) close(pipeCopy);
  if (goAheadCopy >= 0) close(goAheadCopy);
  if (failed != 0) {
    close(answer[0]);
    close(goAhead[1]);
    fChild->pid = -1;
    throw cannotStart();
  }
  fChild->pipe = answer[0];
  fChild->goAhead = goAhead[1];
  fChild->haveClock = clock_getcpuclockid(fChild->pid, &fChild->clock) == 0;
}

TCage::~TCage() {
  if (fChild->pid > 0 && !fChild->reaped) {
    kill(fChild->pid, SIGKILL);
    while (waitpid(fChild->pid, &fChild->status, 0) < 0 && errno == EINTR) {
    }
  }
  if (fChild->pipe >= 0) close(fChild->pipe);
  if (fChild->goAhead >= 0) close(fChild->goAhead);
}

bool TCage::Read(std::uint8_t* into, std::size_t count) {
  Child& child = *fChild;
  std::size_t got = 0;
  while (got < count) {
    if (!child.WithinLimits()) return false;
    pollfd waiting{child.pipe, POLLIN, 0};
    const int ready = poll(&waiting, 1, kWatchMilliseconds);
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    const ssize_t n = read(child.pipe, into + got, count - got);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    if (n == 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

void TCage::SetLimits(TCageLimits limits) {
  Child& child = *fChild;
  limits.cpuSeconds = std::min(limits.cpuSeconds, child.most.cpuSeconds);
  limits.memoryBytes = std::min(limits.memoryBytes, child.most.memoryBytes);
  child.limits = limits;
  // The helper cannot change its own limits (its filter refuses it); the
  // program may, up to the most it allowed at the start.
  const rlimit cpu{Seconds(limits.cpuSeconds), Seconds(child.most.cpuSeconds)};
  const rlimit data{static_cast<rlim_t>(limits.memoryBytes), static_cast<rlim_t>(child.most.memoryBytes)};
  prlimit(child.pid, RLIMIT_CPU, &cpu, nullptr);
#ifndef ORVESSA_SANITIZED
  prlimit(child.pid, RLIMIT_DATA, &data, nullptr);
#else
  (void)data;
#endif
}

void TCage::GoAhead() { Send("g"); }

void TCage::Tell(const std::string& line) {
  Send(line + '\n');
  // The helper waited for the program until now: what it does from now on
  // is what counts.
  fChild->started = std::chrono::steady_clock::now();
}

void TCage::Send(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = send(fChild->goAhead, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

double TCage::CpuSeconds() const { return fChild->Cpu(); }

TCageEnd TCage::Finish() {
  Child& child = *fChild;
  if (child.pipe >= 0) {
    close(child.pipe);
    child.pipe = -1;
  }
  if (!child.reaped) {
    // A helper that has answered ends at once; one that has not gets a
    // moment, then is ended.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
      const pid_t done = waitpid(child.pid, &child.status, WNOHANG);
      if (done == child.pid) break;
      if (done < 0 && errno != EINTR) break;
      if (std::chrono::steady_clock::now() > deadline) {
        kill(child.pid, SIGKILL);
        while (waitpid(child.pid, &child.status, 0) < 0 && errno == EINTR) {
        }
        break;
      }
      poll(nullptr, 0, 5);
    }
    child.reaped = true;
  }
  if (child.endedForTime) return TCageEnd::OverTime;
  if (WIFSIGNALED(child.status)) {
    const int signal = WTERMSIG(child.status);
    if (signal == SIGXCPU || signal == SIGKILL) return TCageEnd::OverTime;
    return TCageEnd::Crashed;
  }
  return TCageEnd::Exited;
}

// --- Inside the cage

namespace {

void Limit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit limit{std::min(soft, hard), hard};
  if (setrlimit(resource, &limit) != 0) throw std::runtime_error("cannot set a resource limit");
}

void Allow(scmp_filter_ctx filter, int call, std::vector<scmp_arg_cmp> conditions = {}) {
  if (seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, call, static_cast<unsigned>(conditions.size()),
                             conditions.data()) != 0) {
    throw std::runtime_error("cannot make the sandbox's filter");
  }
}

}  // namespace

TCageInside::TCageInside(std::vector<std::string>& arguments, const std::string& fileName) {
  if (arguments.size() < kCageArguments) throw std::invalid_argument("not started by a cage");
  long parent = 0;
  double cpu = 0;
  double mostCpu = 0;
  long long memory = 0;
  long long mostMemory = 0;
  if (std::sscanf(arguments[3].c_str(), "%ld,%lf,%lf,%lld,%lld", &parent, &cpu, &mostCpu, &memory, &mostMemory) != 5) {
    throw std::invalid_argument("not started by a cage");
  }
  const int file = std::stoi(arguments[0]);
  fPipe = std::stoi(arguments[1]);
  fGoAhead = std::stoi(arguments[2]);
  arguments.erase(arguments.begin(), arguments.begin() + kCageArguments);

  // Gone with the program: a helper left behind would only spend time.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != static_cast<pid_t>(parent)) _exit(1);
  // Writing to a program that has gone fails instead of ending the helper.
  signal(SIGPIPE, SIG_IGN);
  Limit(RLIMIT_CPU, Seconds(cpu), Seconds(mostCpu));
#ifndef ORVESSA_SANITIZED
  Limit(RLIMIT_DATA, static_cast<rlim_t>(memory), static_cast<rlim_t>(mostMemory));
#else
  // AddressSanitizer maps terabytes of shadow memory before anything runs:
  // a build with it cannot limit its data.
  (void)memory;
  (void)mostMemory;
#endif
  Limit(RLIMIT_FSIZE, 0, 0);
  Limit(RLIMIT_CORE, 0, 0);
  fFile = std::make_unique<TOpenedFile>(file, fileName);
}

TCageInside::~TCageInside() = default;

void TCageInside::Enter() {
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) throw std::runtime_error("cannot give up privileges");
#ifdef ORVESSA_SANITIZED
  // The sanitizers read /proc, make pipes to test memory and trace the
  // process at its end: a build with them runs its decoders unfiltered.
  return;
#endif
  // Anything not allowed below fails with EPERM: opening files, sockets,
  // starting programs, changing limits, signalling other processes.
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
  if (filter == nullptr) throw std::runtime_error("cannot make the sandbox's filter");
  try {
    const auto fd = static_cast<scmp_datum_t>(fFile->SystemHandle());
    const auto pipe = static_cast<scmp_datum_t>(fPipe);
    // Its file, and the program's go-ahead.
    for (const int call : {SCMP_SYS(read), SCMP_SYS(pread64), SCMP_SYS(readv), SCMP_SYS(lseek)}) {
      Allow(filter, call, {SCMP_A0(SCMP_CMP_EQ, fd)});
    }
    Allow(filter, SCMP_SYS(read), {SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(fGoAhead))});
    Allow(filter, SCMP_SYS(fstat));
    Allow(filter, SCMP_SYS(newfstatat), {SCMP_A3(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH)});
    Allow(filter, SCMP_SYS(fcntl));
    Allow(filter, SCMP_SYS(close));
    // Its answer.
    Allow(filter, SCMP_SYS(write), {SCMP_A0(SCMP_CMP_EQ, pipe)});
    // And its standard error, which the cage points at /dev/null: what a
    // library or a sanitizer says there is seen only when someone starts a
    // decoder by hand.
    Allow(filter, SCMP_SYS(write), {SCMP_A0(SCMP_CMP_EQ, 2)});
    // Memory, never executable.
    Allow(filter, SCMP_SYS(brk));
    Allow(filter, SCMP_SYS(mmap), {SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)});
    Allow(filter, SCMP_SYS(mprotect), {SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)});
    for (const int call : {SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(madvise)}) Allow(filter, call);
    // Threads a decoder may start, and what they use; never a new process.
    Allow(filter, SCMP_SYS(clone), {SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)});
    for (const int call : {SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(sched_yield),
                           SCMP_SYS(sched_getaffinity), SCMP_SYS(gettid), SCMP_SYS(getpid), SCMP_SYS(rt_sigprocmask),
                           SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigreturn), SCMP_SYS(sigaltstack),
                           SCMP_SYS(clock_gettime), SCMP_SYS(clock_nanosleep), SCMP_SYS(nanosleep), SCMP_SYS(getrandom),
                           SCMP_SYS(sysinfo), SCMP_SYS(exit), SCMP_SYS(exit_group)}) {
      Allow(filter, call);
    }
    Allow(filter, SCMP_SYS(prctl), {SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME)});
    // abort() and raise() signal this process only.
    Allow(filter, SCMP_SYS(tgkill), {SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(getpid()))});
    // glibc starts threads with clone3 where there is one, and falls back to
    // clone, whose flags can be checked, when it is missing.
    if (seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) != 0) {
      throw std::runtime_error("cannot make the sandbox's filter");
    }
    if (seccomp_load(filter) != 0) throw std::runtime_error("cannot enter the sandbox");
  } catch (...) {
    seccomp_release(filter);
    throw;
  }
  seccomp_release(filter);
}

bool TCageInside::Answer(const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(static_cast<int>(fPipe), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool TCageInside::ReadFromProgram(char& c) {
  for (;;) {
    const ssize_t n = read(static_cast<int>(fGoAhead), &c, 1);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

std::vector<std::string> HelperPlaces(const std::string& folder, const std::string& name) {
  return {folder + name, folder + "../libexec/orvessa/" + name, folder + "../decoder/" + name};
}

bool IsProgramFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}
