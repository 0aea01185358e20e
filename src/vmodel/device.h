/*
 * Ties a channel to its device, and a device to the client of its interface process and to the
 * shared environment. A channel keeps no client of its own but asks its device, so a parameter
 * reaches both through its channel. The descriptions are fixed from construction on: a new
 * announcement replaces the object instead of changing it.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "ccu/itf/descriptions.h"
#include "ccu/itf/registered_client.h"
#include "ccu/script/client.h"
#include "kelo/model/capabilities.h"
#include "kelo/model/collection.h"
#include "vmodel/directory.h"

// The CCU's devices and their channels, as an interface process has announced them. Thread-safe.
namespace ostrel::vmodel {

// What all devices share. It outlives their use.
struct DeviceEnvironment {
  // Holds two references itself, so the ReGaDOM and the service must live as long.
  Directory directory;
  const ccu::script::Client& script_client;

  // Raising it empties the caches of all parameters.
  std::atomic<std::uint64_t> cache_generation = 0;
};

class Device final : public kelo::model::Domain {
 public:
  Device(const Collection& devices, ccu::itf::DeviceDescription description,
         std::shared_ptr<ccu::itf::RegisteredClient> client, const DeviceEnvironment& environment);

  std::string GetTitle() const override;
  kelo::AttrValues ReadAttributes() const override;

  ccu::itf::RegisteredClient& Client() const { return *client_; }
  // Const, so that users can read the cache generation but not raise it.
  const DeviceEnvironment& Environment() const { return environment_; }

 private:
  const ccu::itf::DeviceDescription description_;
  const std::shared_ptr<ccu::itf::RegisteredClient> client_;
  const DeviceEnvironment& environment_;
};

class Channel final : public kelo::model::Domain, public kelo::model::LinkReader {
 public:
  Channel(const Device& device, ccu::itf::DeviceDescription description);

  std::string GetTitle() const override;
  kelo::AttrValues ReadAttributes() const override;
  Directory::Links ReadLinks() const override;

  const std::string& Address() const { return description_.address; }
  ccu::itf::RegisteredClient& Client() const { return device_.Client(); }
  const DeviceEnvironment& Environment() const { return device_.Environment(); }

 private:
  // Client() and Environment() go through it on each call, so the device must outlive the use of
  // its channels.
  const Device& device_;
  const ccu::itf::DeviceDescription description_;
};

}  // namespace ostrel::vmodel
