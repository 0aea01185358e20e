/*
 * Joins the names and assignments that ReGaDOM knows with the objects of the tree. Titles are
 * looked up there at each call, with the address as fallback. Links start from the room, function
 * or channel identifiers found there and are resolved in the tree one by one. Nothing is kept
 * between calls, so a target that appears later is linked from the next call on.
 */
#include "vmodel/directory.h"

#include <initializer_list>
#include <utility>

#include "ccu/itf/descriptions.h"

namespace ostrel::vmodel {
namespace {

namespace model = kelo::model;

// Walks by identifiers, as a path would need escapes and lead to the collection for an empty one.
Result<model::Handle<>> Resolve(const model::Service& tree,
                                std::initializer_list<std::string_view> identifiers) {
  // The first step that fails ends the walk, and its error becomes the result.
  ASSIGN_OR_RETURN(model::Handle<> object, tree.EvalPath("/"));
  for (const std::string_view identifier : identifiers) {
    ASSIGN_OR_RETURN(object, GetItem(std::move(object), identifier));
  }
  return object;
}

// The real device is tried first, so it wins if a virtual one has the same address.
Result<model::Handle<>> ResolveChannel(const model::Service& tree, std::string_view address) {
  const auto [device, channel] = ccu::itf::SplitAddress(address);
  auto real = Resolve(tree, {"device", device, channel});
  return real ? std::move(real) : Resolve(tree, {"virtdev", device, channel});
}

// Drops a target that was not resolved, so one missing object does not cost the other links.
void AddLink(Directory::Links& links, std::string_view role, Result<model::Handle<>> target) {
  if (target) {
    links.push_back({std::move(*target), std::string(role)});
  }
}

}  // namespace

std::string Directory::DeviceTitle(const std::string& address) const {
  const auto device = rega_dom_.Device(address);
  return device ? device->display_name : address;
}

std::string Directory::ChannelTitle(const std::string& address) const {
  const auto channel = rega_dom_.Channel(address);
  return channel ? channel->display_name : address;
}

std::string Directory::ParameterTitle(const std::string& channel_address,
                                      const std::string& id) const {
  // "Lamp" and "STATE" give "Lamp - STATE". A channel with an empty display name gives just
  // "STATE", without a leading dash.
  const std::string channel = ChannelTitle(channel_address);
  return channel.empty() ? id : fmt::format("{} - {}", channel, id);
}

Directory::Links Directory::ChannelLinks(std::string_view address) const {
  Links links;
  if (const auto channel = rega_dom_.Channel(address)) {
    for (const std::string& id : channel->rooms) {
      AddLink(links, "room", Resolve(tree_, {"room", id}));
    }
    for (const std::string& id : channel->functions) {
      AddLink(links, "function", Resolve(tree_, {"function", id}));
    }
  }
  return links;
}

Directory::Links Directory::AspectLinks(const ccu::script::AspectDef& aspect) const {
  Links links;
  for (const std::string& address : aspect.channels) {
    AddLink(links, "channel", ResolveChannel(tree_, address));
  }
  return links;
}

}  // namespace ostrel::vmodel
