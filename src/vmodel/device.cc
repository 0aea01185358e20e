/*
 * Presents a device of an interface process and its channels as objects of the model. Attributes
 * come from the description given at construction, while titles and links are looked up in the
 * directory at each call.
 */
#include "vmodel/device.h"

#include <utility>

#include "vmodel/attributes.h"

namespace ostrel::vmodel {

namespace itf = ccu::itf;

// The base class copies the address before `description` is moved into its member.
Device::Device(const Collection& devices, itf::DeviceDescription description,
               std::shared_ptr<itf::RegisteredClient> client, const DeviceEnvironment& environment)
    : Domain(devices, {.identifier = description.address, .collection_role = "devices"}, "channel"),
      description_(std::move(description)),
      client_(std::move(client)),
      environment_(environment) {}

std::string Device::GetTitle() const {
  return environment_.directory.DeviceTitle(description_.address);
}

kelo::AttrValues Device::ReadAttributes() const {
  return DeviceDescrToAttr(description_, client_->ReGaHssID());
}

// Within its device a channel is identified by the last part of its address: "ABC0001:1" becomes
// "1".
Channel::Channel(const Device& device, itf::DeviceDescription description)
    : Domain(device,
             {.identifier = std::string(itf::SplitAddress(description.address).channel),
              .collection_role = "device"},
             "parameter"),
      device_(device),
      description_(std::move(description)) {}

std::string Channel::GetTitle() const { return Environment().directory.ChannelTitle(Address()); }

kelo::AttrValues Channel::ReadAttributes() const { return DeviceDescrToAttr(description_); }

Directory::Links Channel::ReadLinks() const {
  return Environment().directory.ChannelLinks(Address());
}

}  // namespace ostrel::vmodel
