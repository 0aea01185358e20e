/*
 * Tests that replacing a file goes through links, keeps or sets modes and survives a failed write,
 * and that reading regular files refuses other kinds. Each test works in a scratch directory of
 * its own.
 */
#include "lib/fs/file.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "lib/scope_exit.h"
#include "lib/testing/result.h"
#include "lib/testing/scratch_dir.h"

namespace ostrel::fs {
namespace {

using std::filesystem::perms;
using testing::Fails;
using testing::Holds;
using testing::Succeeds;

class ReplaceFileTest : public ::testing::Test {
 protected:
  perms Mode() const { return std::filesystem::status(path).permissions(); }

  const testing::ScratchDir dir;
  const std::string path = dir.Path("file");
};

TEST_F(ReplaceFileTest, FollowsALinkAndKeepsTheMode) {
  // The target is relative, so it resolves beside the link, and it does not exist until the first
  // ReplaceFile creates it.
  std::filesystem::create_symlink("file", dir.Path("link"));
  ASSERT_THAT(ReplaceFile(dir.Path("link"), "first", 0600), Succeeds());
  EXPECT_EQ(Mode(), perms{0600});

  std::filesystem::permissions(path, perms{0664});
  ASSERT_THAT(ReplaceFile(dir.Path("link"), "second", 0600), Succeeds());
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Path("link")));
  EXPECT_THAT(ReadFile(path), Holds("second"));
  EXPECT_EQ(Mode(), perms{0664});

  ASSERT_THAT(ReplaceFile(path, "key", 0600, Permissions::kReplace), Succeeds());
  EXPECT_EQ(Mode(), perms{0600});
}

TEST_F(ReplaceFileTest, LeavesTheOldContentWhenWritingFails) {
  ASSERT_THAT(ReplaceFile(path, "old", 0600), Succeeds());
  {
    rlimit original{};
    getrlimit(RLIMIT_FSIZE, &original);
    // Only the soft limit is lowered below, so an unprivileged process may raise it again here,
    // before the checks that follow the block.
    const ScopeExit restore([&] { setrlimit(RLIMIT_FSIZE, &original); });
    const rlimit small{.rlim_cur = 8, .rlim_max = original.rlim_max};
    // By default this signal ends the process. Ignored, it lets the write beyond the limit fail
    // with EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_FALSE(ReplaceFile(path, "more than eight bytes", 0600));
  }
  EXPECT_THAT(ReadFile(path), Holds("old"));
  // One entry means that the failed attempt left no temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path("")), {}), 1);
}

TEST_F(ReplaceFileTest, WritesInPlaceWhereNoTemporaryFileCanBeMade) {
  // A name that cannot be extended stops even root, unlike a read-only directory.
  const std::string longest = dir.Write(std::string(255, 'x'), "the longer old content");
  // The new content is shorter than the old, so a missing truncation would show as a leftover
  // tail.
  ASSERT_THAT(ReplaceFile(longest, "new", 0600), Succeeds());
  EXPECT_THAT(ReadFile(longest), Holds("new"));
}

TEST(ReadRegularFile, RefusesAtOnceWhatIsNoRegularFile) {
  const testing::ScratchDir dir;
  const std::string fifo = dir.Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, dir.Path("")}) {
    EXPECT_THAT(ReadRegularFile(path), Fails(fmt::format("read {}: not a regular file", path)));
  }
}

}  // namespace
}  // namespace ostrel::fs
