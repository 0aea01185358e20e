#pragma once

#include <string>
#include <string_view>

namespace ostrel::testing {

// A new temporary directory that is removed with all it holds.
class ScratchDir {
 public:
  ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir();

  std::string Path(std::string_view name) const;

  // Creates a file, with the directories above it, and returns its path.
  std::string Write(std::string_view name, std::string_view content) const;

 private:
  std::string path_;
};

}  // namespace ostrel::testing
