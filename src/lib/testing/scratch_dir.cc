/*
 * Creates a directory of its own for a test, fills it on request and deletes it at the end.
 */
#include "lib/testing/scratch_dir.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace ostrel::testing {

ScratchDir::ScratchDir() : path_(std::filesystem::temp_directory_path() / "ostrel-test-XXXXXX") {
  // mkdtemp replaces the six X's in place, so path_ then holds the real name.
  if (::mkdtemp(path_.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), path_);
  }
}

ScratchDir::~ScratchDir() {
  // With an error code remove_all doesn't throw for a file it can't remove, which in a destructor
  // would end the program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::Path(std::string_view name) const {
  return std::filesystem::path(path_) / name;
}

std::string ScratchDir::Write(std::string_view name, std::string_view content) const {
  const std::filesystem::path path = Path(name);
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream closes at the end of this statement, so the content is written out before
  // the path is returned.
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

}  // namespace ostrel::testing
