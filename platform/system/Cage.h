// A helper program run in a cage: it is handed one file to read, one pipe
// to answer on and one to hear the program's go-ahead on, inherits nothing
// else, and may spend only so much processor time and memory. The program
// decodes strangers' pictures in such a cage (decoder/).
//
// Linux: the helper starts with no descriptors but the file (3) and the
// pipes (4 and 5), with resource limits for processor time and data; it shuts
// itself into a seccomp filter before it reads anything (TCageInside), and
// the program watches its processor time and ends it when it is over.
// Windows: the helper runs in a job object that limits its processor time
// and committed memory, kills it when the program goes, and lets it start
// no process; with a restricted token at low integrity, and only the file's
// and the pipes' handles inherited. Implemented in posix/ and win32/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TOpenedFile;

struct TCageLimits {
  double cpuSeconds = 0;
  long long memoryBytes = 0;
};

// How a caged helper ended.
enum class TCageEnd {
  Exited,      // it ended by itself (its answer says how it went)
  OverTime,    // it used up its processor time, and was ended
  Crashed,     // a signal or an exception ended it
  OverMemory,  // the system ended it for its memory (Windows' job limit)
};

class TCage {
 public:
  // Starts `program` with `arguments` (after those the cage puts first:
  // the file, the pipes and the limits, as TCageInside takes them), under
  // `limits`, which SetLimits may later raise up to `most` or lower. Raises
  // EFOpenError naming `program` when it cannot be started.
  TCage(const std::string& program, const std::vector<std::string>& arguments, const TOpenedFile& file,
        TCageLimits limits, TCageLimits most);
  // Ends the helper if it still runs, and reaps it.
  ~TCage();
  TCage(const TCage&) = delete;
  TCage& operator=(const TCage&) = delete;

  // Fills `into` with exactly `count` bytes of the helper's answer, waiting
  // for them; false when the answer ends first (the helper closed its pipe,
  // ended, or went over its processor time, which ends it).
  bool Read(std::uint8_t* into, std::size_t count);

  // The limits from now on, never beyond `most`.
  void SetLimits(TCageLimits limits);
  // Lets a helper waiting in WaitForGoAhead go on (after new limits, say).
  void GoAhead();
  // Sends `line` (no line break in it) to a helper waiting in Listen; its
  // wait for this does not count against its time.
  void Tell(const std::string& line);

  // Waits for the helper to end (ending it first if it has not within a
  // moment) and says how it ended.
  TCageEnd Finish();

  // Processor time the helper has used so far, in seconds.
  double CpuSeconds() const;

 private:
  void Send(const std::string& text);
  struct Child;
  std::unique_ptr<Child> fChild;
};

// What a caged helper was handed, taken from the arguments the cage put
// first; and the sandbox the helper shuts itself into.
class TCageInside {
 public:
  // How many of the helper's arguments are the cage's.
  static constexpr std::size_t kCageArguments = 4;
  // Takes the file, the pipes and the limits from the first
  // kCageArguments of `arguments` and removes them; the limits hold from
  // now on. Raises std::invalid_argument when they are not there.
  explicit TCageInside(std::vector<std::string>& arguments, const std::string& fileName);
  ~TCageInside();
  TCageInside(const TCageInside&) = delete;
  TCageInside& operator=(const TCageInside&) = delete;

  const TOpenedFile& File() const { return *fFile; }

  // Shuts this process in: from now on it can read its file, write to its
  // pipe and use memory, but open nothing, start nothing and reach no
  // network. Libraries that load parts of themselves from files must have
  // done so before. Raises std::runtime_error when the system refuses.
  void Enter();

  // Writes all of `bytes` to the pipe; false when the program has gone.
  bool Answer(const std::vector<std::uint8_t>& bytes);

  // Waits until the program says go ahead (TCage::GoAhead); false when the
  // program has gone.
  bool WaitForGoAhead();
  // Waits for a line from the program (TCage::Tell); empty when the program
  // has gone or says nothing more.
  std::string Listen();

 private:
  // One byte of what the program sends; false when it has gone.
  bool ReadFromProgram(char& c);

  std::unique_ptr<TOpenedFile> fFile;
  std::intptr_t fPipe = -1;
  std::intptr_t fGoAhead = -1;
};

// Where the helper program `name` is: beside the running program, in
// ../libexec/orvessa/ from it (an installation on Linux), or in ../decoder/
// from it (the build folder). Empty when it is nowhere.
std::string HelperProgramPath(const std::string& name);

// The places HelperProgramPath looks in, in order, from the running
// program's `folder` (ending in a delimiter); whether one holds a program.
std::vector<std::string> HelperPlaces(const std::string& folder, const std::string& name);
bool IsProgramFile(const std::string& path);
#ifdef _WIN32
inline constexpr const char* kHelperPathDelimiters = "\\/";
#else
inline constexpr const char* kHelperPathDelimiters = "/";
#endif
