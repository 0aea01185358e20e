#include "lib/fs/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "lib/scope_exit.h"

namespace ostrel::fs {
namespace {

// The error of the system call that has just failed.
Error Failure(std::string_view operation, std::string_view path) {
  const int code = errno;
  return SystemError(fmt::format("{} {}", operation, path), code);
}

// Whether an error means that this place allows no renaming, as opposed to a failing or full disk.
bool ForbidsRenaming(const Error& error) {
  constexpr std::array kCauses = {
      std::errc::permission_denied,     std::errc::operation_not_permitted,
      std::errc::read_only_file_system, std::errc::device_or_resource_busy,
      std::errc::cross_device_link,     std::errc::filename_too_long};
  return std::ranges::any_of(kCauses, [&](std::errc cause) { return error.Is(cause); });
}

Result<> ReplaceByRenaming(const std::string& path, std::string_view content, mode_t mode,
                           const std::optional<struct stat>& old) {
  // With a fixed name, crashes leave at most one such file behind.
  const std::string temporary = path + ".ostrel-new";
  ::unlink(temporary.c_str());
  ASSIGN_OR_RETURN(const File file, File::Open(temporary, O_WRONLY | O_CREAT | O_EXCL, mode));
  const ScopeExit remove_temporary([&] { ::unlink(temporary.c_str()); });
  if (old &&
      (::fchown(file.Fd(), old->st_uid, old->st_gid) != 0 || ::fchmod(file.Fd(), mode) != 0)) {
    return Failure("set owner and mode of", temporary);
  }
  RETURN_IF_ERROR(file.Write(content));
  RETURN_IF_ERROR(file.Sync());
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    return Failure("rename to", path);
  }
  return {};
}

Result<> Overwrite(const std::string& path, std::string_view content, mode_t mode) {
  ASSIGN_OR_RETURN(const File file, File::Open(path, O_WRONLY));
  // Reserving the space first lets a full disk fail before a byte has changed.
  const auto size = static_cast<off_t>(content.size());
  if (::fallocate(file.Fd(), FALLOC_FL_KEEP_SIZE, 0, size) != 0 &&
      (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
    return Failure("write", path);
  }
  ::fchmod(file.Fd(), mode);  // Refused for the file of another owner, who then decides.
  RETURN_IF_ERROR(file.Write(content));
  if (::ftruncate(file.Fd(), size) != 0) {
    return Failure("truncate", path);
  }
  return file.Sync();
}

}  // namespace

File::File(Descriptor descriptor, std::string path)
    : descriptor_(std::move(descriptor)), path_(std::move(path)) {}

Result<File> File::Open(std::string path, int flags, mode_t mode) {
  Descriptor descriptor(::open(path.c_str(), flags | O_CLOEXEC, mode));
  if (!descriptor) {
    return Failure("open", path);
  }
  return File(std::move(descriptor), std::move(path));
}

Result<std::string> File::ReadAll() const {
  std::string content;
  std::array<char, 8192> buffer{};
  while (const ssize_t size = TEMP_FAILURE_RETRY(::read(Fd(), buffer.data(), buffer.size()))) {
    if (size < 0) {
      return Failure("read", path_);
    }
    content.append(buffer.data(), static_cast<size_t>(size));
  }
  return content;
}

Result<> File::Write(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t size = TEMP_FAILURE_RETRY(::write(Fd(), bytes.data(), bytes.size()));
    if (size < 0) {
      return Failure("write", path_);
    }
    bytes.remove_prefix(static_cast<size_t>(size));
  }
  return {};
}

Result<> File::Sync() const {
  // EINVAL comes from a file system that has nothing to synchronise.
  if (::fsync(Fd()) != 0 && errno != EINVAL) {
    return Failure("sync", path_);
  }
  return {};
}

Result<std::string> ReadFile(const std::string& path) {
  ASSIGN_OR_RETURN(const File file, File::Open(path, O_RDONLY));
  return file.ReadAll();
}

Result<std::string> ReadRegularFile(const std::string& path) {
  ASSIGN_OR_RETURN(const File file, File::Open(path, O_RDONLY | O_NONBLOCK));
  struct stat status {};
  if (::fstat(file.Fd(), &status) != 0) {
    return Failure("stat", path);
  }
  if (!S_ISREG(status.st_mode)) {
    return Error(fmt::format("read {}: not a regular file", path),
                 S_ISDIR(status.st_mode) ? std::errc::is_a_directory : std::errc::invalid_argument);
  }
  return file.ReadAll();
}

Result<bool> Exists(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    return true;
  }
  if (errno == ENOENT) {
    return false;
  }
  return Failure("stat", path);
}

std::filesystem::path FollowLinks(std::filesystem::path path) {
  constexpr int kMaxLinks = 40;
  for (int i = 0; i < kMaxLinks; ++i) {
    std::error_code not_a_link;
    const auto target = std::filesystem::read_symlink(path, not_a_link);
    if (not_a_link) {
      break;
    }
    path = path.parent_path() / target;
  }
  return path;
}

Result<> ReplaceFile(const std::string& path, std::string_view content, mode_t mode,
                     Permissions permissions) {
  const std::filesystem::path target = FollowLinks(path);
  std::optional<struct stat> old;
  if (struct stat status{}; ::stat(target.c_str(), &status) == 0) {
    if (!S_ISREG(status.st_mode)) {
      return SystemError("replace " + path, S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
    }
    old = status;
    mode = permissions == Permissions::kKeep ? status.st_mode & ALLPERMS : mode;
  } else if (errno != ENOENT) {
    return Failure("stat", path);
  }

  if (auto renamed = ReplaceByRenaming(target, content, mode, old); !renamed) {
    return old && ForbidsRenaming(renamed.error()) ? Overwrite(target, content, mode) : renamed;
  }
  ASSIGN_OR_RETURN(const File directory, File::Open(target.parent_path() / ".", O_RDONLY));
  return directory.Sync();
}

}  // namespace ostrel::fs
