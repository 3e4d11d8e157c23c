// Input files on Windows: CreateFileW, shared so that an editor may keep the
// file open, then ReadFile at an offset.

#include <windows.h>

#include <algorithm>

#include "bytesource.h"
#include "systemreason.h"

namespace {

// Opens a disk file by name and hands it back as an inputfile whose reads each carry their own
// offset. openinput sorts failures into missing and failed, and takes the size once. The
// windowsfile then owns the handle until destroyed, while readat repeats readonce until the room
// is full or a read gives nothing.
class windowsfile : public inputfile {
 public:
  windowsfile(HANDLE handle, std::uint64_t size) : handle_(handle), size_(size) {}
  windowsfile(const windowsfile&) = delete;
  windowsfile& operator=(const windowsfile&) = delete;
  ~windowsfile() override { CloseHandle(handle_); }

  std::uint64_t size() const override { return size_; }

  readcount readonce(std::uint64_t offset, char* to, std::size_t room) const override {
    // An offset of its own for each read: threads share the handle.
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    // The offset goes in two 32-bit halves: 0x100000005 gives OffsetHigh 1 and Offset 5.
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    // Capped to fit a DWORD: a room of exactly 4 GiB would otherwise become 0 and look like the
    // end. readat asks again for the rest.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(room, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(handle_, to, want, &n, &at)) {
      const DWORD error = GetLastError();
      // A read starting at or past the end fails with this code; readat needs it as no bytes and
      // no failure.
      if (error == ERROR_HANDLE_EOF) return {};
      return {0, systemreason(error)};
    }
    return {n, {}};
  }

 private:
  HANDLE handle_;
  std::uint64_t size_;
};

}  // namespace

openresult openinput(const std::filesystem::path& name, std::unique_ptr<inputfile>* file,
                     std::string* err) {
  const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // Kept now, since GetFileAttributesW below may overwrite it.
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
        error == ERROR_INVALID_NAME || error == ERROR_BAD_PATHNAME) {
      return openresult::missing;
    }
    // A folder cannot be opened as a file: it holds no text either.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return openresult::missing;
    }
    *err = systemreason(error);
    return openresult::failed;
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    *err = std::string(notplainfile);
    return openresult::failed;
  }
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle, &size)) {
    *err = systemreason(GetLastError());
    // Closed after the reason is taken, as CloseHandle may change the last error; no windowsfile
    // owns the handle yet.
    CloseHandle(handle);
    return openresult::failed;
  }
  *file = std::make_unique<windowsfile>(handle, static_cast<std::uint64_t>(size.QuadPart));
  return openresult::opened;
}
