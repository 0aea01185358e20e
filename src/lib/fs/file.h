#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "lib/fs/descriptor.h"
#include "lib/result.h"

// Errors name the operation and the file, and carry a std::errc.
namespace ostrel::fs {

// An open file.
class File {
 public:
  // `flags` and `mode` are those of open(2).
  static Result<File> Open(std::string path, int flags, mode_t mode = 0);

  Result<std::string> ReadAll() const;
  Result<> Write(std::string_view bytes) const;

  // Returns when the content has reached the disk.
  Result<> Sync() const;

  int Fd() const { return descriptor_.Get(); }

 private:
  File(Descriptor descriptor, std::string path);

  Descriptor descriptor_;
  std::string path_;
};

Result<std::string> ReadFile(const std::string& path);

// Fails at once for what is no regular file, such as a FIFO, for which ReadFile waits for a writer.
Result<std::string> ReadRegularFile(const std::string& path);

// Fails if the answer cannot be found out.
Result<bool> Exists(const std::string& path);

// Where a chain of symbolic links ends, the path itself if it is none. Unlike realpath, this also
// follows a link to a file that does not exist yet, and resolves nothing else.
std::filesystem::path FollowLinks(std::filesystem::path path);

enum class Permissions {
  kKeep,     // A file that exists keeps its mode.
  kReplace,  // It gets the given mode too.
};

// Gives a file new content such that neither a crash nor a full disk leaves it half written: by way
// of a temporary file beside it. A symbolic link is followed, the owner is kept, and a new file
// gets `mode`. Only a file that cannot be replaced by renaming, such as a bind-mounted one or one
// in a read-only directory, is overwritten in place. Calls for one file must not overlap.
Result<> ReplaceFile(const std::string& path, std::string_view content, mode_t mode,
                     Permissions permissions = Permissions::kKeep);

}  // namespace ostrel::fs
