#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ostrel::kelo::server {

struct Settings {
  std::string url_prefix;                       // In front of every object path in a URL.
  size_t request_size_limit = size_t{1} << 20;  // In bytes of the body.
  std::int64_t history_size_limit = 10'000;     // In entries of one read.
};

}  // namespace ostrel::kelo::server
