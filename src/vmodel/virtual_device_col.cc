/*
 * Builds a tree of short-lived wrappers around the virtual devices: collection, device, channel,
 * parameter. Each level lists or finds its children and wraps them on demand, passing itself as
 * their parent, so the wrappers hold no values of their own. Titles and links come from the
 * directory by address, while parameter values are read and set directly in the wrapped objects
 * under the lock of their channel.
 */
#include "vmodel/virtual_device_col.h"

#include <string>
#include <utility>

#include "kelo/model/capabilities.h"
#include "vmodel/attributes.h"
#include "vmodel/values.h"

namespace ostrel::vmodel {
namespace {

namespace model = kelo::model;
namespace vdevices = ccu::itf::vdevices;

using ItemPtr = std::shared_ptr<model::Object>;

// Holds plain references, which stay valid because its handle keeps the device wrapper above
// alive. The directory is the copy inside VirtualDeviceCol, so that collection has to outlive its
// wrappers.
class VirtualParameter final : public model::Object,
                               public model::PVReader,
                               public model::PVWriter {
 public:
  VirtualParameter(const model::Collection& collection, const Directory& directory,
                   const vdevices::Channel& channel, vdevices::Parameter& parameter)
      : Object(collection,
               {.identifier = parameter.Description().id, .collection_role = "channel"}),
        directory_(directory),
        channel_(channel),
        parameter_(parameter) {}

  std::string GetTitle() const override {
    return directory_.ParameterTitle(channel_.Address(), GetIdentifier());
  }

  kelo::AttrValues ReadAttributes() const override {
    return ParameterDescrToAttr(parameter_.Description(), "virtdev", channel_.Address());
  }

  Result<kelo::PV> ReadPV() override {
    // Held until the result is built, so that the value is copied out while no writer holding this
    // lock can change it. The time is taken under the same lock and fits the value.
    const auto lock = channel_.Lock();
    return kelo::PV{.time = kelo::Now(), .value = parameter_.Value()};
  }

  Result<> WritePV(const kelo::PV& pv) override {
    // Converts and checks before locking, so a refused value never takes the lock. For an INTEGER
    // parameter, 7.9 is stored as 7.
    ASSIGN_OR_RETURN(const any::Value value,
                     ValueToWrite(channel_.Address(), parameter_.Description(), pv.value));
    const auto lock = channel_.Lock();
    // The result of SetValue is that of the write, so a refusal by the parameter reaches the
    // caller.
    return parameter_.SetValue(value);
  }

 private:
  const Directory& directory_;
  const vdevices::Channel& channel_;
  vdevices::Parameter& parameter_;
};

// Identified by its index within the device, so index 3 gives "3", whereas titles and links are
// looked up by the channel's full address.
class VirtualChannel final : public model::Collection, public model::LinkReader {
 public:
  VirtualChannel(const Collection& collection, const Directory& directory,
                 const vdevices::Channel& channel)
      : Collection(collection,
                   {.identifier = std::to_string(channel.Description().index),
                    .collection_role = "device"},
                   "parameter"),
        directory_(directory),
        channel_(channel) {}

  std::string GetTitle() const override { return directory_.ChannelTitle(channel_.Address()); }

  kelo::AttrValues ReadAttributes() const override {
    return DeviceDescrToAttr(channel_.Description());
  }

  Directory::Links ReadLinks() const override {
    return directory_.ChannelLinks(channel_.Address());
  }

 private:
  std::vector<ItemPtr> ListItems() const override {
    std::vector<ItemPtr> items;
    // Only the parameters of the value set appear as items. The key is not needed, as the wrapper
    // takes its identifier from the description.
    for (const auto& [id, parameter] : channel_.ValueParamset().Parameters()) {
      items.push_back(Wrap(*parameter));
    }
    return items;
  }

  ItemPtr FindItem(std::string_view identifier) const override {
    const auto parameter = channel_.ValueParamset().FindParameter(identifier);
    // An unknown identifier gives null, not an error. The first dereference opens the lookup
    // result, the second the pointer to the parameter.
    return parameter ? Wrap(**parameter) : nullptr;
  }

  // Shared by ListItems and FindItem, so that an object is built the same way whether listed or
  // looked up.
  ItemPtr Wrap(vdevices::Parameter& parameter) const {
    return std::make_shared<VirtualParameter>(*this, directory_, channel_, parameter);
  }

  const Directory& directory_;
  const vdevices::Channel& channel_;
};

// Keeps the device alive for the objects below it, whose handles own this one.
class VirtualDevice final : public model::Collection {
 public:
  // The base is initialized before the members, so the address is read while `device` still holds
  // the pointer; it is moved into device_ only afterwards.
  VirtualDevice(const Collection& collection, const Directory& directory,
                std::shared_ptr<const vdevices::Device> device)
      : Collection(collection, {.identifier = device->Address(), .collection_role = "devices"},
                   "channel"),
        directory_(directory),
        device_(std::move(device)) {}

  std::string GetTitle() const override { return directory_.DeviceTitle(device_->Address()); }

  kelo::AttrValues ReadAttributes() const override {
    return DeviceDescrToAttr(device_->Description(), "Ostrel");
  }

 private:
  std::vector<ItemPtr> ListItems() const override {
    std::vector<ItemPtr> items;
    for (const auto& channel : device_->Channels()) {
      items.push_back(Wrap(*channel));
    }
    return items;
  }

  ItemPtr FindItem(std::string_view identifier) const override {
    const auto channel = device_->FindChannel(identifier);
    // As with parameters, null stands for a channel that does not exist.
    return channel ? Wrap(**channel) : nullptr;
  }

  ItemPtr Wrap(const vdevices::Channel& channel) const {
    return std::make_shared<VirtualChannel>(*this, directory_, channel);
  }

  const Directory& directory_;
  // Shared ownership lets a request finish on a device that the container has dropped in the
  // meantime.
  const std::shared_ptr<const vdevices::Device> device_;
};

}  // namespace

// Takes its own copy of the directory and hands out references to that copy, so the argument need
// not outlive the constructor. The container is merely referenced and must outlive this
// collection.
VirtualDeviceCol::VirtualDeviceCol(const Collection& root, const vdevices::Container& container,
                                   const Directory& directory)
    : Collection(root,
                 {.identifier = "virtdev",
                  .title = "Virtual Devices",
                  .description = "Virtual devices of the Ostrel",
                  .collection_role = "root"},
                 "device"),
      container_(container),
      directory_(directory) {}

std::vector<ItemPtr> VirtualDeviceCol::ListItems() const {
  std::vector<ItemPtr> items;
  for (const auto& device : container_.Devices()) {
    // Passes on the shared pointer rather than a reference, so that each wrapper becomes a
    // co-owner of its device.
    items.push_back(std::make_shared<VirtualDevice>(*this, directory_, device));
  }
  return items;
}

ItemPtr VirtualDeviceCol::FindItem(std::string_view identifier) const {
  const auto device = container_.FindDevice(identifier);
  // The wrapper is made only if the device is found; otherwise the result is null.
  return device ? std::make_shared<VirtualDevice>(*this, directory_, *device) : nullptr;
}

}  // namespace ostrel::vmodel
