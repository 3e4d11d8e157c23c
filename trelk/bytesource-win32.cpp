// Input files on Windows: CreateFileW, shared for reading only, so that no
// one may write, rename or delete the file while it is read; ReadFile at an
// offset; the size and modification time looked at again at the end.

#include <windows.h>

#include <algorithm>

#include "bytesource.h"
#include "systemreason.h"

namespace {

// The size and modification time the open saw.
struct stamp {
  std::uint64_t size;
  FILETIME modified;
};

bool stampof(HANDLE handle, stamp* got) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  got->size = std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
  got->modified = info.ftLastWriteTime;
  return true;
}

class windowsfile : public inputfile {
 public:
  windowsfile(HANDLE handle, stamp opened) : handle_(handle), opened_(opened) {}
  windowsfile(const windowsfile&) = delete;
  windowsfile& operator=(const windowsfile&) = delete;
  ~windowsfile() override { CloseHandle(handle_); }

  std::uint64_t size() const override { return opened_.size; }

  // The share mode keeps other programs from writing; this also sees what
  // it cannot stop (a writer that had the file open before us is refused
  // at the open instead).
  bool asopened() const override {
    stamp now;
    return stampof(handle_, &now) && now.size == opened_.size &&
           now.modified.dwLowDateTime == opened_.modified.dwLowDateTime &&
           now.modified.dwHighDateTime == opened_.modified.dwHighDateTime;
  }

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
  stamp opened_;
};

}  // namespace

openresult openinput(const std::filesystem::path& name, std::unique_ptr<inputfile>* file,
                     std::string* err) {
  // Others may read the file while we do, but not write, rename or delete
  // it. A program that has it open for writing (a download, an editor that
  // keeps its file open), or holds a writable view of it, its handle closed,
  // makes the open fail, with the system's reason.
  const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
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
  stamp opened;
  if (!stampof(handle, &opened)) {
    *err = systemreason(GetLastError());
    CloseHandle(handle);
    return openresult::failed;
  }
  *file = std::make_unique<windowsfile>(handle, opened);
  return openresult::opened;
}
