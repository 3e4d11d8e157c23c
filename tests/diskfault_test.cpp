// The disk fails the save: writes that fail at the start, in the middle and
// at the rename, a folder that vanishes or may not be written, a folder
// flush that fails. Each time the earlier list stays whole (or, after the
// rename, the screen says the new one may not survive a power cut), and
// nothing is left beside it.

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "fault.h"
#include "fixturewords.h"
#include "platform.h"
#include "screens.h"

namespace {

// The list cannot even be started: the temporary file cannot be created, or
// its first bytes cannot be written.
TEST_F(Fault, WriteFailsAtTheStart) {
  put("book.txt", textof({"Alpha", "beta", "gamma"}));
  put("wordlist.txt", earlier);

  // A file size limit of nothing at all.
  expectunsaved(run("book.txt\n\nc\n", filelimit(0)), "File too large", earlier);
  EXPECT_EQ((words{"book.txt", "wordlist.txt"}), files());
}

// A folder that the user may not write to. Root may write anywhere, so as
// root the program runs as the unprivileged user "nobody" (65534) instead.
TEST_F(Fault, WriteFailsInAFolderThatMayNotBeWritten) {
  put("book.txt", textof({"Alpha", "beta", "gamma"}));
  put("wordlist.txt", earlier);
  const bool root = geteuid() == 0;
  if (root) {
    if (!canrunasnobody()) GTEST_SKIP() << "the program cannot run as nobody here";
  } else {
    std::filesystem::permissions(path("work"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
  }
  const result r = run("book.txt\n\nc\n", root ? std::function<void()>(asnobody) : nullptr);
  if (!root) {
    std::filesystem::permissions(path("work"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  }
  expectunsaved(r, "Permission denied", earlier);
  EXPECT_EQ((words{"book.txt", "wordlist.txt"}), files());
}

// The folder is gone by the time the list is saved: a removable disk pulled
// out while the program waits at the merge question.
TEST_F(Fault, FolderVanishesBeforeTheSave) {
  put("book.txt", textof({"Alpha", "beta", "gamma"}));
  child program;
  ASSERT_TRUE(start(program));
  ASSERT_TRUE(program.waitsafter(filenameprompt));
  program.write("book.txt\n");
  ASSERT_TRUE(program.waitsafter(appendquestion));
  std::filesystem::remove_all(path("work"));
  program.write("\n");
  EXPECT_EQ(1, program.finish());
  EXPECT_TRUE(contains(program.screen(),
                       counts(3, 3) + dumping + notsaved("No such file or directory") + press))
      << program.screen();
  EXPECT_FALSE(std::filesystem::exists(path("work")));
}

// A tmpfs with no room: first with no inode for the temporary file, then
// with no byte for its contents. The book lives outside it.
TEST_F(Fault, WriteFailsAtTheStartOfAFullDisk) {
  write("book.txt", "Alpha beta gamma");
  std::string why;
  // Two inodes: the folder itself and the earlier list.
  if (!mounttmpfs("size=64k,nr_inodes=2", &why)) GTEST_SKIP() << "cannot mount a tmpfs: " << why;
  put("wordlist.txt", earlier);
  expectunsaved(run("../book.txt\n\nc\n"), "No space left on device", earlier);
  EXPECT_EQ((words{"wordlist.txt"}), files());

  umount2(path("work").c_str(), MNT_DETACH);
  ASSERT_TRUE(mounttmpfs("size=64k", &why)) << why;
  put("wordlist.txt", earlier);
  {
    // Fill the disk to its last byte.
    std::ofstream filler(path("work/filler"), std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }
  expectunsaved(run("../book.txt\n\nc\n"), "No space left on device", earlier);
  EXPECT_EQ((words{"filler", "wordlist.txt"}), files());
}

// The list is larger than the program's write buffer, so the disk fills and
// the size limit strikes in the middle of writing it, not at the end. (The
// size limit once ended the program there, silently, leaving the temporary
// file behind.)
TEST_F(Fault, WriteFailsInTheMiddle) {
  write("book.txt", manywords(300000));  // a list of 2.7 MB
  put("wordlist.txt", earlier);
  const result limited = run("../book.txt\n\nc\n", filelimit(1536 << 10));
  expectunsaved(limited, "File too large", earlier);
  EXPECT_TRUE(contains(limited.screen, counts(300000, 300000)));
  EXPECT_EQ((words{"wordlist.txt"}), files());

  std::string why;
  if (!mounttmpfs("size=2m", &why)) GTEST_SKIP() << "cannot mount a tmpfs: " << why;
  put("wordlist.txt", earlier);
  expectunsaved(run("../book.txt\n\nc\n"), "No space left on device", earlier);
  EXPECT_EQ((words{"wordlist.txt"}), files());
}

// The list is written whole, but cannot take the earlier one's place: the
// earlier one may not be replaced, or is a mount point.
TEST_F(Fault, RenameFailsOverAnImmutableList) {
  put("book.txt", textof({"Alpha", "beta", "gamma"}));
  put("wordlist.txt", earlier);
  std::string why;
  if (!setimmutable(path("work/wordlist.txt"), true, &why)) {
    GTEST_SKIP() << "cannot make a file immutable here: " << why;
  }
  expectunsaved(run("book.txt\n\nc\n"), "Operation not permitted", earlier);
  EXPECT_EQ((words{"book.txt", "wordlist.txt"}), files());
}

TEST_F(Fault, RenameFailsOverAMountPoint) {
  put("book.txt", textof({"Alpha", "beta", "gamma"}));
  put("wordlist.txt", earlier);
  write("other.txt", "bound\nlist\n");
  std::string why;
  if (!bind("other.txt", "work/wordlist.txt", &why)) {
    GTEST_SKIP() << "cannot bind-mount here: " << why;
  }
  expectunsaved(run("book.txt\n\nc\n"), "Device or resource busy", "bound\nlist\n");
  EXPECT_EQ((words{"book.txt", "wordlist.txt"}), files());
}

// A folder flush that fails after the rename (a disk that fails, a network
// share that loses its server): the list was replaced, but may not survive a
// power cut. The screen says so, with the system's reason, and never
// "unchanged"; the run ends with status 1, since the user must know. The
// failure is made with a seccomp filter that fails every fsync, which the
// program calls only for the folder (the list itself gets fdatasync).
TEST_F(Fault, FolderFlushFails) {
#if defined(__x86_64__)
  constexpr std::uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr std::uint32_t arch = AUDIT_ARCH_AARCH64;
#else
  GTEST_SKIP() << "no seccomp filter written for this machine";
  constexpr std::uint32_t arch = 0;
#endif
  put("book.txt", textof({"Alpha", "beta", "gamma"}));
  const std::string list = listfile(wordsof({"alpha", "beta", "gamma"}));
  for (const bool hadlist : {true, false}) {
    SCOPED_TRACE(hadlist ? "over an earlier list" : "a first list");
    std::filesystem::remove(path("work/wordlist.txt"));
    if (hadlist) put("wordlist.txt", earlier);
    const result r = run("book.txt\n\nc\nc\n", [] {
      sock_filter filter[] = {
          BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
          BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fsync, 0, 1),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EIO & SECCOMP_RET_DATA)),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      };
      const sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]),
                                  filter};
      if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
          prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        _exit(125);
      }
    });
    ASSERT_NE(125, r.status) << "no seccomp filter here";
    EXPECT_EQ(1, r.status);
    EXPECT_TRUE(
        contains(r.screen, counts(3, 3) + dumping + unconfirmed("Input/output error") + press))
        << r.screen;
    EXPECT_FALSE(contains(r.screen, unchanged));
    EXPECT_EQ(1u, countof(r.screen, press));
    EXPECT_EQ(list, get("wordlist.txt"));
    EXPECT_EQ((words{"book.txt", "wordlist.txt"}), files());
  }
}

}  // namespace
