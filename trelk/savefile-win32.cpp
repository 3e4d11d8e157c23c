// The durable replace on Windows: CreateFileW(CREATE_NEW) without sharing
// for other runs, WriteFile, FlushFileBuffers, MoveFileExW(REPLACE_EXISTING |
// WRITE_THROUGH), tried again while another program holds the list open.

#include <windows.h>

#include <cassert>
#include <chrono>
#include <system_error>

#include "savefile.h"
#include "systemreason.h"

namespace {

// The reason for Windows' last error (systemreason.h); false, for a return.
bool fail(std::string* err, DWORD error = GetLastError()) {
  *err = systemreason(error);
  return false;
}

// Marks the file open at `file` for removal when its last handle closes.
bool removeonclose(HANDLE file) {
  FILE_DISPOSITION_INFO gone = {TRUE};
  return SetFileInformationByHandle(file, FileDispositionInfo, &gone, sizeof gone) != 0;
}

HANDLE handleof(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

saveresult failure(std::string* err, DWORD error = GetLastError()) {
  fail(err, error);
  return saveresult::failed;
}

// Stops the save before it changes anything, with `result`; false, for a
// return.
bool stopwith(saveresult* stopped, saveresult result) {
  *stopped = result;
  return false;
}

// Stops the save as failed, for the reason `error`; false, for a return.
bool failwith(saveresult* stopped, std::string* err, DWORD error) {
  fail(err, error);
  return stopwith(stopped, saveresult::failed);
}

// Sets `target` to the file that `file` leads to: `file` itself, or, for a
// link, the file at its end by the name Windows knows it by.
bool followlinks(const std::filesystem::path& file, std::filesystem::path* target,
                 std::string* err) {
  *target = file;
  const DWORD attributes = GetFileAttributesW(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return true;
  }
  const HANDLE linked =
      CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (linked == INVALID_HANDLE_VALUE) return fail(err);
  std::wstring name(MAX_PATH, L'\0');
  DWORD size = 0;
  while ((size = GetFinalPathNameByHandleW(linked, name.data(), static_cast<DWORD>(name.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS)) >=
         name.size()) {
    name.resize(size + 1);
  }
  const DWORD error = GetLastError();
  CloseHandle(linked);
  if (size == 0) return fail(err, error);
  name.resize(size);
  *target = name;
  return true;
}

// True when `file` is a file on a disk, not a device or a pipe.
bool ondisk(const std::filesystem::path& file) {
  const HANDLE handle =
      CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // One that cannot be looked at is left for the rename to report.
  if (handle == INVALID_HANDLE_VALUE) return true;
  const bool disk = GetFileType(handle) == FILE_TYPE_DISK;
  CloseHandle(handle);
  return disk;
}

}  // namespace

listplace::~listplace() = default;

bool listplace::find(const std::filesystem::path& file, saveresult* stopped, std::string* err) {
  file_ = file;
  if (!followlinks(file, &target_, err)) return stopwith(stopped, saveresult::failed);
  const DWORD attributes = GetFileAttributesW(target_.c_str());
  // Not there yet: the save makes it.
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *err = std::make_error_code(std::errc::is_a_directory).message();
    return stopwith(stopped, saveresult::failed);
  }
  if (!ondisk(target_)) return stopwith(stopped, saveresult::notafile);
  // Windows will not replace a read-only file, and no wait would change
  // that: it is refused here, at once, before a word is written.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return failwith(stopped, err, ERROR_ACCESS_DENIED);
  }
  return true;
}

bool listplace::check(saveresult* stopped, std::string* err) const {
  std::filesystem::path now;
  if (!followlinks(file_, &now, err)) return stopwith(stopped, saveresult::failed);
  if (now != target_) return stopwith(stopped, saveresult::changed);
  return true;
}

bool removestale(const listplace& place, const std::filesystem::path& name) {
  // No sharing at all: a live run holds its file open, and then this open
  // fails. FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, which is then
  // left alone, never what it leads to.
  const HANDLE file = CreateFileW(place.beside(name).c_str(), DELETE | FILE_READ_ATTRIBUTES, 0,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool removed =
      GetFileInformationByHandle(file, &info) &&
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
      info.nNumberOfLinks == 1 && removeonclose(file);
  CloseHandle(file);
  return removed;
}

tempfile::~tempfile() {
  if (handle_ == -1) return;
  if (!placed_) removeonclose(handleof(handle_));
  CloseHandle(handleof(handle_));
}

tempfile::createresult tempfile::create(const listplace& place, const std::filesystem::path& name,
                                        std::string* err) {
  // One file an object.
  assert(handle_ == -1);
  // CREATE_NEW takes only a name where nothing stands, and never follows a
  // link. Shared for reading (a virus scanner may look) and for deleting (the
  // rename below opens it once more to move it), never for writing: so no
  // other run's cleaning, which opens without sharing, gets at it.
  const HANDLE file = CreateFileW(place.beside(name).c_str(), GENERIC_WRITE | DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return taken;
    fail(err, error);
    return failed;
  }
  place_ = &place;
  name_ = name;
  handle_ = reinterpret_cast<std::intptr_t>(file);
  return created;
}

bool tempfile::append(const char* data, std::size_t size, std::string* err) {
  assert(handle_ != -1);
  while (size > 0) {
    const DWORD most = size > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handleof(handle_), data, most, &written, nullptr)) return fail(err);
    data += written;
    size -= written;
  }
  return true;
}

// Windows writes a file's cache out by itself; FlushFileBuffers decides.
void tempfile::startwriteback() {}

bool tempfile::sync(std::string* err) {
  assert(handle_ != -1);
  if (!FlushFileBuffers(handleof(handle_))) return fail(err);
  return true;
}

saveresult tempfile::replace(std::string* err) {
  // The name may have been made to lead elsewhere since the save began: the
  // list would then land where the screen does not say.
  assert(handle_ != -1 && !placed_);
  saveresult stopped = saveresult::failed;
  if (!place_->check(&stopped, err)) return stopped;
  const std::filesystem::path temp = place_->beside(name_);
  // A virus scanner or the search indexer often holds a file open for a
  // moment, without letting it be deleted or replaced: Windows then refuses
  // at once. Two seconds cover such a look; a program that keeps the list
  // open (an editor) gets the message, and the old list stays.
  const auto start = std::chrono::steady_clock::now();
  while (!MoveFileExW(temp.c_str(), place_->target().c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
                      error == ERROR_LOCK_VIOLATION;
    if (!held || std::chrono::steady_clock::now() - start > std::chrono::seconds(2)) {
      return failure(err, error);
    }
    Sleep(50);
  }
  // MOVEFILE_WRITE_THROUGH returns once the rename is on the disk: there is
  // no folder to flush on Windows.
  placed_ = true;
  return saveresult::saved;
}
