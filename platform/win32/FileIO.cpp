#include "FileIO.h"

#include <windows.h>
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "Exceptions.h"
#include "Utf16.h"

namespace {

DWORD AttributesOf(const std::string& path) { return GetFileAttributesW(win32::FilePath(path).c_str()); }

// Closes a handle when it goes.
class THandle {
 public:
  explicit THandle(HANDLE handle = INVALID_HANDLE_VALUE) : fHandle(handle) {}
  ~THandle() { Close(); }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  HANDLE Get() const { return fHandle; }
  void Reset(HANDLE handle) {
    Close();
    fHandle = handle;
  }
  bool Valid() const { return fHandle != INVALID_HANDLE_VALUE; }
  bool Close() {
    const bool closed = !Valid() || CloseHandle(fHandle) != 0;
    fHandle = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE fHandle;
};

// The new mount, written under a name of its own beside the earlier one;
// removed again unless kept.
class TTemporaryFile {
 public:
  // ".orvessa-save-" + 8 hexadecimal digits + ".tmp"
  static constexpr std::size_t kNameLength = 26;

  explicit TTemporaryFile(const std::string& folder) {
    // A name nobody else uses: made new, never opened if it exists.
    const std::uint64_t seed =
        (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^ GetTickCount64() ^ reinterpret_cast<std::uintptr_t>(this);
    for (unsigned attempt = 0; attempt < 100 && !fFile.Valid(); ++attempt) {
      char name[48];
      std::snprintf(name, sizeof name, ".orvessa-save-%08llx.tmp",
                    static_cast<unsigned long long>((seed * 0x9E3779B97F4A7C15ULL + attempt) >> 32));
      fPath = win32::FilePath(folder + name);
      fFile.Reset(CreateFileW(fPath.c_str(), GENERIC_WRITE | READ_CONTROL | WRITE_DAC | DELETE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!fFile.Valid() && GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    if (!fFile.Valid()) fPath.clear();
  }
  ~TTemporaryFile() {
    fFile.Close();
    if (!fPath.empty()) DeleteFileW(fPath.c_str());
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  bool Valid() const { return fFile.Valid(); }
  HANDLE Handle() const { return fFile.Get(); }
  const std::wstring& Path() const { return fPath; }
  bool Close() { return fFile.Close(); }
  // Moved into place: no longer ours to remove.
  void Keep() { fPath.clear(); }

 private:
  THandle fFile;
  std::wstring fPath;
};

bool WriteAll(HANDLE file, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = size > (1U << 30) ? (1U << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

// Gives the new file the permissions (the DACL) of the mount it replaces,
// inherited from the folder or set by the user, as far as Windows lets the
// user read and set them; where it does not, the new file keeps the
// folder's.
void TakePermissions(HANDLE from, HANDLE to) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(from, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                      &descriptor) != ERROR_SUCCESS) {
    return;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (dacl != nullptr && GetSecurityDescriptorControl(descriptor, &control, &revision)) {
    // A DACL the user cut off from the folder's stays cut off; any other
    // goes on inheriting from the folder.
    const SECURITY_INFORMATION inheritance = (control & SE_DACL_PROTECTED) != 0
                                                 ? PROTECTED_DACL_SECURITY_INFORMATION
                                                 : UNPROTECTED_DACL_SECURITY_INFORMATION;
    SetSecurityInfo(to, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | inheritance, nullptr, nullptr, dacl, nullptr);
  }
  LocalFree(descriptor);
}

}  // namespace

void PrepareSaving() {
  // Nothing to learn or install: a Windows program is not ended by signals
  // in the middle of a save, and a new file takes its folder's permissions.
}

bool FileExists(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool PathExists(const std::string& path) { return AttributesOf(path) != INVALID_FILE_ATTRIBUTES; }

TOpenedFile::TOpenedFile(const std::string& path) : fPath(path) {
  const auto notAPicture = [&] { return EFOpenError(FormatText(kNotAPictureFileText, {path})); };
  const std::wstring name = win32::FilePath(path);
  // A device's name (CON, NUL, COM1, a pipe): never a picture, and never
  // opened, since opening some of them waits or has effects.
  if (name.rfind(L"\\\\.\\", 0) == 0) throw notAPicture();
  // Others may go on reading, writing or even renaming it: what was opened
  // is what is read.
  HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // A folder cannot be opened as a file; it is still no picture.
    if (PathExists(path) && !FileExists(path)) throw notAPicture();
    throw EFOpenError(FormatText(kCannotOpenFileText, {path}));
  }
  // Only a file on a disk is a picture: not a pipe, a console or a device.
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(handle);
    throw notAPicture();
  }
  fSize = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  // Kept as a C runtime descriptor, which owns the handle from now on.
  fDescriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fDescriptor < 0) {
    CloseHandle(handle);
    throw EFOpenError(FormatText(kCannotOpenFileText, {path}));
  }
  // Bytes as they are: the runtime's text mode would stop at the first
  // Ctrl+Z byte and drop carriage returns.
  _setmode(fDescriptor, _O_BINARY);
}

TOpenedFile::TOpenedFile(std::intptr_t inherited, const std::string& path) : fPath(path) {
  const auto handle = reinterpret_cast<HANDLE>(inherited);
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information)) {
    throw EFOpenError(FormatText(kCannotOpenFileText, {path}));
  }
  fSize = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  fDescriptor = _open_osfhandle(inherited, _O_RDONLY | _O_BINARY);
  if (fDescriptor < 0) throw EFOpenError(FormatText(kCannotOpenFileText, {path}));
  _setmode(fDescriptor, _O_BINARY);
}

std::intptr_t TOpenedFile::SystemHandle() const { return _get_osfhandle(fDescriptor); }

TOpenedFile::~TOpenedFile() {
  // The stream owns the descriptor once there is one.
  if (fStream != nullptr) {
    std::fclose(fStream);
  } else {
    _close(fDescriptor);
  }
}

std::size_t TOpenedFile::ReadInto(std::uint64_t offset, std::uint8_t* into, std::size_t count) const {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fDescriptor));
  // A read at an offset moves a Windows handle's position (pread leaves
  // it); the stream over the same handle reads on from where it was.
  LARGE_INTEGER kept{};
  const LARGE_INTEGER here{};
  const bool positionKept = SetFilePointerEx(handle, here, &kept, FILE_CURRENT) != 0;
  std::size_t got = 0;
  bool failed = false;
  while (got < count) {
    OVERLAPPED at{};
    const std::uint64_t position = offset + got;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    const DWORD wanted = count - got > (1U << 30) ? (1U << 30) : static_cast<DWORD>(count - got);
    DWORD read = 0;
    if (!ReadFile(handle, into + got, wanted, &read, &at)) {
      failed = GetLastError() != ERROR_HANDLE_EOF;
      break;
    }
    if (read == 0) break;
    got += read;
  }
  if (positionKept) SetFilePointerEx(handle, kept, nullptr, FILE_BEGIN);
  if (failed) throw EFOpenError(FormatText(kCannotOpenFileText, {fPath}));
  return got;
}

std::FILE* TOpenedFile::Rewound() const {
  if (fStream == nullptr) {
    fStream = _fdopen(fDescriptor, "rb");
    if (fStream == nullptr) throw EFOpenError(FormatText(kCannotOpenFileText, {fPath}));
  }
  std::rewind(fStream);
  return fStream;
}

bool SaveNameFits(const std::string& folder, const std::string& name) {
  // Lengths are counted in UTF-16 units, as Windows counts them; the save
  // also makes a temporary file beside the new one.
  const std::size_t length = win32::Widen(name).size();
  const std::size_t longest = std::max<std::size_t>(length, TTemporaryFile::kNameLength);
  const std::wstring full = win32::FilePath(folder.empty() ? "." : folder);
  // Paths in the long form reach 32767 units at most.
  if (full.size() + 1 + longest >= 32767) return false;
  // Each name within it as long as its volume takes (255 on NTFS and FAT).
  std::wstring volume(full.size() + 1, L'\0');
  DWORD longestName = 0;
  if (!GetVolumePathNameW(full.c_str(), volume.data(), static_cast<DWORD>(volume.size())) ||
      !GetVolumeInformationW(volume.c_str(), nullptr, 0, nullptr, &longestName, nullptr, nullptr, 0) ||
      longestName == 0) {
    return true;
  }
  return length <= longestName;
}

void SaveFileReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const auto fail = [&] { return EFCreateError(FormatText(kCannotCreateFileText, {path})); };
  // Windows takes "/" for "\" in a path too.
  const std::size_t delimiter = path.find_last_of("\\/:");
  const std::string folder = delimiter == std::string::npos ? std::string() : path.substr(0, delimiter + 1);
  const std::wstring target = win32::FilePath(path);

  // An earlier mount is replaced only where the user may write it: one
  // made read-only (or shut to the user by its permissions) stays as it is.
  THandle earlier;
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) throw fail();
    earlier.Reset(CreateFileW(target.c_str(), FILE_WRITE_DATA | READ_CONTROL,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!earlier.Valid()) throw fail();
  }

  TTemporaryFile temporary(folder);
  if (!temporary.Valid()) throw fail();
  if (earlier.Valid()) {
    TakePermissions(earlier.Get(), temporary.Handle());
    earlier.Close();
  }
  if (!WriteAll(temporary.Handle(), bytes.data(), bytes.size())) throw fail();
  // On the disk before it takes the earlier mount's place.
  if (!FlushFileBuffers(temporary.Handle())) throw fail();
  if (!temporary.Close()) throw fail();
  // One step, which either leaves the earlier mount or puts the whole new
  // one in its place, and returns once the move is on the disk.
  if (!MoveFileExW(temporary.Path().c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    throw fail();
  }
  temporary.Keep();
}
