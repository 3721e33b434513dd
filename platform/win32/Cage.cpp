#include "Cage.h"

#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "FileIO.h"
#include "Process.h"
#include "Utf16.h"

namespace {

// How often the program looks at the helper's processor time while it
// waits for its answer.
constexpr DWORD kWatchMilliseconds = 20;
// A helper that neither answers nor spends its time is ended after this
// much more time than its limit allows.
constexpr double kSlackSeconds = 10;

constexpr double kTicksPerSecond = 1e7;  // FILETIME's 100 ns

// Low integrity: the helper may write nowhere the user's own programs may.
constexpr wchar_t kLowIntegrity[] = L"S-1-16-4096";

// One argument as the helper's command line splitter takes it back: a
// stretch in double quotes is one argument (file names hold no quotes).
std::wstring Quoted(const std::string& argument) { return L"\"" + win32::Widen(argument) + L"\""; }

class THandle {
 public:
  THandle() = default;
  explicit THandle(HANDLE handle) : fHandle(handle) {}
  ~THandle() { Close(); }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  HANDLE Get() const { return fHandle; }
  HANDLE* Out() {
    Close();
    return &fHandle;
  }
  void Close() {
    if (fHandle != nullptr && fHandle != INVALID_HANDLE_VALUE) CloseHandle(fHandle);
    fHandle = nullptr;
  }

 private:
  HANDLE fHandle = nullptr;
};

// The caller's token with every privilege dropped, at low integrity. A
// restricted version of the caller's own token needs no privilege to start
// a process with.
bool RestrictedToken(THandle& restricted) {
  THandle own;
  if (!OpenProcessToken(GetCurrentProcess(),
                        TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY | TOKEN_QUERY | TOKEN_ADJUST_DEFAULT, own.Out())) {
    return false;
  }
  if (!CreateRestrictedToken(own.Get(), DISABLE_MAX_PRIVILEGE, 0, nullptr, 0, nullptr, 0, nullptr, restricted.Out())) {
    return false;
  }
  PSID low = nullptr;
  if (!ConvertStringSidToSidW(kLowIntegrity, &low)) return false;
  TOKEN_MANDATORY_LABEL label{};
  label.Label.Attributes = SE_GROUP_INTEGRITY;
  label.Label.Sid = low;
  const BOOL set = SetTokenInformation(restricted.Get(), TokenIntegrityLevel, &label,
                                       static_cast<DWORD>(sizeof label + GetLengthSid(low)));
  LocalFree(low);
  return set != 0;
}

void ApplyLimits(HANDLE job, const TCageLimits& limits) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION information{};
  information.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_TIME | JOB_OBJECT_LIMIT_PROCESS_MEMORY |
                                                 JOB_OBJECT_LIMIT_ACTIVE_PROCESS | JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
                                                 JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
  information.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart =
      static_cast<LONGLONG>(std::max(limits.cpuSeconds, 0.0) * kTicksPerSecond);
  information.BasicLimitInformation.ActiveProcessLimit = 1;
  information.ProcessMemoryLimit = static_cast<SIZE_T>(std::max(limits.memoryBytes, 0LL));
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &information, sizeof information);
}

}  // namespace

struct TCage::Child {
  THandle job;
  THandle process;
  THandle pipe;     // the answer's end
  THandle goAhead;  // the go-ahead's end
  TCageLimits limits;
  TCageLimits most;
  ULONGLONG started = GetTickCount64();
  bool endedForTime = false;
  bool finished = false;

  // The job's own account of its processor time: its one process's.
  double Cpu() const {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION account{};
    if (!QueryInformationJobObject(job.Get(), JobObjectBasicAccountingInformation, &account, sizeof account, nullptr)) {
      return 0;
    }
    return static_cast<double>(account.TotalUserTime.QuadPart + account.TotalKernelTime.QuadPart) / kTicksPerSecond;
  }

  bool WithinLimits() {
    if (endedForTime) return false;
    const double elapsed = static_cast<double>(GetTickCount64() - started) / 1000;
    if (Cpu() > limits.cpuSeconds || elapsed > std::max(2 * limits.cpuSeconds, 0.0) + kSlackSeconds) {
      TerminateProcess(process.Get(), ERROR_NOT_ENOUGH_QUOTA);
      endedForTime = true;
      return false;
    }
    return true;
  }
};

TCage::TCage(const std::string& program, const std::vector<std::string>& arguments, const TOpenedFile& file,
             TCageLimits limits, TCageLimits most)
    : fChild(std::make_unique<Child>()) {
  Child& child = *fChild;
  child.limits = limits;
  child.most = most;
  const auto cannotStart = [&] { return EFOpenError(FormatText(kCannotOpenFileText, {program})); };

  // What the helper inherits: its own copies of the file's handle, for
  // reading only, and of the pipe's writing end.
  HANDLE self = GetCurrentProcess();
  THandle fileCopy;
  if (!DuplicateHandle(self, reinterpret_cast<HANDLE>(file.SystemHandle()), self, fileCopy.Out(),
                       GENERIC_READ | SYNCHRONIZE, TRUE, 0)) {
    throw cannotStart();
  }
  THandle pipeWrite;
  THandle goAheadRead;
  if (!CreatePipe(child.pipe.Out(), pipeWrite.Out(), nullptr, 0) ||
      !SetHandleInformation(pipeWrite.Get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) ||
      !CreatePipe(goAheadRead.Out(), child.goAhead.Out(), nullptr, 0) ||
      !SetHandleInformation(goAheadRead.Get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
    throw cannotStart();
  }

  *child.job.Out() = CreateJobObjectW(nullptr, nullptr);
  if (child.job.Get() == nullptr) throw cannotStart();
  ApplyLimits(child.job.Get(), limits);
  JOBOBJECT_BASIC_UI_RESTRICTIONS ui{};
  ui.UIRestrictionsClass = JOB_OBJECT_UILIMIT_DESKTOP | JOB_OBJECT_UILIMIT_DISPLAYSETTINGS |
                           JOB_OBJECT_UILIMIT_EXITWINDOWS | JOB_OBJECT_UILIMIT_GLOBALATOMS |
                           JOB_OBJECT_UILIMIT_HANDLES | JOB_OBJECT_UILIMIT_READCLIPBOARD |
                           JOB_OBJECT_UILIMIT_SYSTEMPARAMETERS | JOB_OBJECT_UILIMIT_WRITECLIPBOARD;
  SetInformationJobObject(child.job.Get(), JobObjectBasicUIRestrictions, &ui, sizeof ui);

  std::wstring commandLine = Quoted(program);
  char limitsText[160];
  std::snprintf(limitsText, sizeof limitsText, "%lu,%.3f,%.3f,%lld,%lld", GetCurrentProcessId(), limits.cpuSeconds,
                most.cpuSeconds, limits.memoryBytes, most.memoryBytes);
  for (const std::string& argument :
       {std::to_string(reinterpret_cast<std::uintptr_t>(fileCopy.Get())),
        std::to_string(reinterpret_cast<std::uintptr_t>(pipeWrite.Get())),
        std::to_string(reinterpret_cast<std::uintptr_t>(goAheadRead.Get())), std::string(limitsText)}) {
    commandLine += L" " + Quoted(argument);
  }
  for (const std::string& argument : arguments) commandLine += L" " + Quoted(argument);

  // Only these handles go over, whatever else the program has made
  // inheritable.
  HANDLE inherited[3] = {fileCopy.Get(), pipeWrite.Get(), goAheadRead.Get()};
  SIZE_T attributesSize = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attributesSize);
  std::vector<unsigned char> attributesBytes(attributesSize);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributesBytes.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &attributesSize)) throw cannotStart();
  const bool listed = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                sizeof inherited, nullptr, nullptr) != 0;
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.lpAttributeList = attributes;
  PROCESS_INFORMATION started{};
  const std::wstring programPath = win32::FilePath(program);
  const DWORD flags = CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
  THandle token;
  BOOL created = FALSE;
  if (listed) {
    if (RestrictedToken(token)) {
      created = CreateProcessAsUserW(token.Get(), programPath.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                     flags, nullptr, nullptr, &startup.StartupInfo, &started);
    }
    // Where the system gives no restricted token, the job still holds it.
    if (!created) {
      created = CreateProcessW(programPath.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                               &startup.StartupInfo, &started);
    }
  }
  DeleteProcThreadAttributeList(attributes);
  if (!created) throw cannotStart();
  *child.process.Out() = started.hProcess;
  THandle thread(started.hThread);
  // In the job before it runs a single instruction.
  if (!AssignProcessToJobObject(child.job.Get(), started.hProcess)) {
    TerminateProcess(started.hProcess, 1);
    throw cannotStart();
  }
  ResumeThread(thread.Get());
}

TCage::~TCage() {
  if (!fChild->finished && fChild->process.Get() != nullptr) {
    TerminateProcess(fChild->process.Get(), 1);
    WaitForSingleObject(fChild->process.Get(), INFINITE);
  }
}

bool TCage::Read(std::uint8_t* into, std::size_t count) {
  Child& child = *fChild;
  std::size_t got = 0;
  while (got < count) {
    if (!child.WithinLimits()) return false;
    DWORD available = 0;
    if (!PeekNamedPipe(child.pipe.Get(), nullptr, 0, nullptr, &available, nullptr)) return false;
    if (available == 0) {
      Sleep(kWatchMilliseconds);
      continue;
    }
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>({count - got, available, 1U << 30}));
    DWORD read = 0;
    if (!ReadFile(child.pipe.Get(), into + got, wanted, &read, nullptr) || read == 0) return false;
    got += read;
  }
  return true;
}

void TCage::SetLimits(TCageLimits limits) {
  Child& child = *fChild;
  limits.cpuSeconds = std::min(limits.cpuSeconds, child.most.cpuSeconds);
  limits.memoryBytes = std::min(limits.memoryBytes, child.most.memoryBytes);
  child.limits = limits;
  ApplyLimits(child.job.Get(), limits);
}

void TCage::GoAhead() { Send("g"); }

void TCage::Tell(const std::string& line) {
  Send(line + '\n');
  // The helper waited for the program until now: what it does from now on
  // is what counts.
  fChild->started = GetTickCount64();
}

void TCage::Send(const std::string& text) {
  DWORD written = 0;
  WriteFile(fChild->goAhead.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

double TCage::CpuSeconds() const { return fChild->Cpu(); }

TCageEnd TCage::Finish() {
  Child& child = *fChild;
  child.pipe.Close();
  if (!child.finished) {
    if (WaitForSingleObject(child.process.Get(), 2000) != WAIT_OBJECT_0) {
      TerminateProcess(child.process.Get(), 1);
      WaitForSingleObject(child.process.Get(), INFINITE);
    }
    child.finished = true;
  }
  DWORD code = 0;
  GetExitCodeProcess(child.process.Get(), &code);
  if (child.endedForTime || code == ERROR_NOT_ENOUGH_QUOTA) return TCageEnd::OverTime;
  if (code == static_cast<DWORD>(STATUS_NO_MEMORY) || code == ERROR_NOT_ENOUGH_MEMORY) return TCageEnd::OverMemory;
  // An exception's status (access violation, stack overflow, abort).
  if (code >= 0xC0000000U || code == 3) return TCageEnd::Crashed;
  return TCageEnd::Exited;
}

// --- Inside the cage

TCageInside::TCageInside(std::vector<std::string>& arguments, const std::string& fileName) {
  if (arguments.size() < kCageArguments) throw std::invalid_argument("not started by a cage");
  const auto handle = static_cast<std::intptr_t>(std::stoull(arguments[0]));
  fPipe = static_cast<std::intptr_t>(std::stoull(arguments[1]));
  fGoAhead = static_cast<std::intptr_t>(std::stoull(arguments[2]));
  arguments.erase(arguments.begin(), arguments.begin() + kCageArguments);
  // No box of the system's for a crash or a missing disk: the program
  // tells the user.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  fFile = std::make_unique<TOpenedFile>(handle, fileName);
}

TCageInside::~TCageInside() = default;

void TCageInside::Enter() {
  // The job and the token the program started this process with are its
  // cage; nothing is left to shut here.
}

bool TCageInside::Answer(const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1U << 30));
    if (!WriteFile(reinterpret_cast<HANDLE>(fPipe), bytes.data() + done, wanted, &written, nullptr)) return false;
    done += written;
  }
  return true;
}

bool TCageInside::ReadFromProgram(char& c) {
  DWORD read = 0;
  return ReadFile(reinterpret_cast<HANDLE>(fGoAhead), &c, 1, &read, nullptr) && read == 1;
}

std::vector<std::string> HelperPlaces(const std::string& folder, const std::string& name) {
  return {folder + name, folder + "..\\decoder\\" + name};
}

bool IsProgramFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(win32::FilePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
