#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::kelo::server {

struct Settings {
  std::string url_prefix;                       // In front of every object path in a URL.
  size_t request_size_limit = size_t{1} << 20;  // In bytes of the body.
  std::int64_t history_size_limit = 10'000;     // In entries of one read.

  // In bytes of the reply. A short query can ask for the same large object any number of times. The
  // 14,000 parameters of a large installation take about a fifth of this.
  size_t query_size_limit = size_t{32} << 20;

  // The origins whose pages may have a browser write through a GET with "writepv", as the CORS
  // filter lets them send a login, and compared as it does. Pages of this origin always may, and
  // those of others never.
  std::vector<std::string> page_origins;
};

}  // namespace ostrel::kelo::server
