#pragma once

#include <string_view>

#include "ccu/itf/vdevices/device.h"
#include "rtcfg/channel_kind.h"
#include "virtdev/link.h"

namespace ostrel::virtdev {

// How a channel of a configured kind is made.
struct KindInfo {
  std::string_view name;  // For the log.
  const ccu::itf::vdevices::ChannelSpec& channel;
  void (*prepare)(ccu::itf::vdevices::Channel& channel) = nullptr;  // The logic of a static kind.
  Link::Kind link = nullptr;
};

const KindInfo& Info(rtcfg::ChannelKind kind);

}  // namespace ostrel::virtdev
