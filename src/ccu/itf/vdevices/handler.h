#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ccu/itf/layers.h"
#include "ccu/itf/vdevices/container.h"
#include "ccu/itf/vdevices/event_publisher.h"
#include "ccu/itf/vdevices/registrations.h"
#include "ccu/itf/vdevices/servant.h"
#include "lib/conc/daemon.h"
#include "lib/conc/guarded.h"
#include "lib/conc/saver.h"

namespace ostrel::ccu::itf::vdevices {

// The interface process of the devices in a container: it answers the calls of logic layers, and
// tells the registered ones of devices and events without ever waiting for them. The registrations
// outlast a restart, as a logic layer registers only when it starts itself. Thread-safe.
class Handler final : public DeviceLayer, public EventPublisher {
 public:
  struct Settings {
    std::string ccu_addr;

    // Hears of a device that the CCU deletes, before it leaves the container. No lock is held.
    std::function<void(std::string_view address)> deletion_notifier;

    // Where the registrations are kept. Without one, they last only as long as the handler.
    std::string registrations_file;

    xmlrpc::RetryingCaller::Settings retries = kLogicLayerRetries;

    // When a save of the registrations that has failed is tried again.
    conc::SaveTimes save;
  };

  Handler(Settings settings, Container& devices);

  // Registers the logic layers of the file again, each as its "init" did, so that the first call
  // to each is a sync; one that gives no list then is dropped. A file that cannot be read counts as
  // empty, and an entry that is not valid is left out alone. One that is valid, but is called at a
  // CCU address that no call could reach, stays in the file unserved. For the start, once the
  // container holds the devices. With a file, "init" waits for it, as what it answers must be
  // saved.
  void Resume();

  // Has every logic layer told of the devices that have come and gone.
  void Synchronize();

  // Ends all callbacks, also those under way, and saves what "init" has answered. From then on,
  // "init" is refused, as the file would not keep it, also one that has waited for Resume. The file
  // keeps the registrations.
  void Close();

  void PublishEvent(std::string_view address, std::string_view value_key,
                    const any::Value& value) override;

  Result<> Init(std::string_view receiver_url, std::string_view interface_id) override;
  Result<> Deinit(std::string_view receiver_url) override;
  Result<DeviceDescriptions> ListDevices() override { return devices_.Descriptions(); }
  Result<> DeleteDevice(std::string_view address, std::int64_t flags) override;
  Result<DeviceDescription> GetDeviceDescription(std::string_view address) override;
  Result<ParamsetDescription> GetParamsetDescription(std::string_view address,
                                                     std::string_view paramset_key) override;
  Result<any::Map> GetParamset(std::string_view address, std::string_view paramset_key) override;
  Result<> PutParamset(std::string_view address, std::string_view paramset_key,
                       const any::Map& paramset) override;
  Result<any::Value> GetValue(std::string_view address, std::string_view value_key) override;
  Result<> SetValue(std::string_view address, std::string_view value_key,
                    const any::Value& value) override;
  Result<bool> Ping(std::string_view caller_id) override;

 private:
  struct Registered {
    std::shared_ptr<Servant> servant;
    bool resumed = false;  // From the file, and not registered since.
  };

  struct Table {
    std::map<std::string, Registered, std::less<>> by_url;  // As it was sent.
    // From the file, kept there but not served, as they are called at a CCU address that no call
    // could reach. Once the address is mended, the next start serves them.
    Registrations held;
    bool resumed = false;  // Whether the file's registrations are in, or there is no file.
    bool closed = false;

    // Refuses a change once the handler has closed, as no save would keep it.
    Result<> CheckOpen() const;
  };
  using LockedTable = conc::Locked<Table, std::unique_lock<std::mutex>>;

  // The table, once "init" may change it: a save before Resume would drop what the file keeps, and
  // Resume would bring back what "init" has ended.
  LockedTable LockForInit();

  // Starts a servant for the address that ReceiverAddress gave, without a command yet.
  Result<std::shared_ptr<Servant>> StartServant(std::string addr, std::string_view interface_id);

  // Drops a resumed registration, unless its logic layer has registered since.
  void DropUnanswered(std::string_view receiver_url, const Servant& servant);

  // Brings the file in line with the table, at once, and later again if that fails.
  void SaveRegistrations();
  Result<> WriteRegistrationsFile();
  void ReportSave(const Result<>& outcome, int failed_before) const;

  void Broadcast(const Servant::Command& command);

  const Settings settings_;
  Container& devices_;

  // What the file holds. None before Resume and after Close, when the file is left as it is. Held
  // for a whole save, and taken before `servants_`.
  conc::Guarded<std::optional<Registrations>> saved_;

  // Locked after the container and after any device or channel.
  conc::Guarded<Table> servants_;
  std::condition_variable resumed_;  // Or closed.
  conc::DaemonPool tasks_;
  conc::Saver saver_;  // Last, as its task saves the rest.
};

}  // namespace ostrel::ccu::itf::vdevices
