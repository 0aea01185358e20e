#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "lib/result.h"

namespace ostrel::ccu::itf::vdevices {

// A logic layer as it registered with "init".
struct Registration {
  std::string url;  // Exactly as it was sent.
  std::string interface_id;

  bool operator==(const Registration&) const = default;
};

using Registrations = std::vector<Registration>;

struct RegistrationsFile {
  Registrations registrations;

  // By their place in the file, the entries that are not valid and why, for they fail alone.
  std::vector<std::pair<size_t, Error>> skipped;
};

// The registrations kept in a file of their own. A file that does not exist holds none; one that
// is no regular file, such as a FIFO, fails at once.
Result<RegistrationsFile> ReadRegistrations(const std::string& path);

// Replaces the file whole, or fails and leaves it as it was.
Result<> WriteRegistrations(const std::string& path, const Registrations& registrations);

}  // namespace ostrel::ccu::itf::vdevices
