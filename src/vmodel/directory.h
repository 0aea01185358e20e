#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ccu/script/rega_dom.h"
#include "kelo/model/capabilities.h"
#include "kelo/model/service.h"

namespace ostrel::vmodel {

// What the user has arranged in ReGaHss, in the tree's terms: the titles of devices and channels,
// real or virtual, and the links between channels and their rooms and functions. A link is left out
// while its target is not in the tree. Thread-safe, and cheap to copy.
class Directory {
 public:
  using Links = std::vector<kelo::model::BasicLink>;

  Directory(const ccu::script::ReGaDOM& rega_dom, const kelo::model::Service& tree)
      : rega_dom_(rega_dom), tree_(tree) {}

  // The address stands in for a name that ReGaHss does not know.
  std::string DeviceTitle(const std::string& address) const;
  std::string ChannelTitle(const std::string& address) const;
  std::string ParameterTitle(const std::string& channel_address, const std::string& id) const;

  // To the channel's rooms, then to its functions.
  Links ChannelLinks(std::string_view address) const;

  // To the channels of a room or function.
  Links AspectLinks(const ccu::script::AspectDef& aspect) const;

 private:
  const ccu::script::ReGaDOM& rega_dom_;
  const kelo::model::Service& tree_;
};

}  // namespace ostrel::vmodel
