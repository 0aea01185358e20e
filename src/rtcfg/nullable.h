#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::rtcfg {

// A container that the file shows as null until it has been assigned or filled.
template <typename Container>
class Nullable : public Container {
 public:
  Nullable() = default;

  // NOLINTNEXTLINE(google-explicit-constructor): it is that container.
  Nullable(Container content) : Container(std::move(content)), assigned_(true) {}

  // Makes it empty, but not null.
  void Reset() { *this = Container(); }

  bool IsNull() const { return !assigned_ && this->empty(); }

 private:
  bool assigned_ = false;
};

template <typename T>
using List = Nullable<std::vector<T>>;

template <typename T>
using Table = Nullable<std::map<std::string, T, std::less<>>>;

}  // namespace ostrel::rtcfg
