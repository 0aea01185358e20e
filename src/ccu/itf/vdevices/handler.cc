#include "ccu/itf/vdevices/handler.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "ccu/itf/vdevices/log.h"
#include "ccu/itf/vdevices/wire_text.h"

namespace ostrel::ccu::itf::vdevices {
namespace {

// What an address stands for.
struct Target {
  std::shared_ptr<Device> device;  // Keeps the rest alive.
  Channel* channel = nullptr;
  const Paramset* paramset = nullptr;

  Owner& GetOwner() const { return channel != nullptr ? static_cast<Owner&>(*channel) : *device; }
};

Result<Target> FindOwner(const Container& devices, std::string_view address) {
  const AddressParts parts = SplitAddress(address);
  Target target;
  ASSIGN_OR_RETURN(target.device, devices.FindDevice(parts.device));
  if (!parts.channel.empty()) {
    ASSIGN_OR_RETURN(target.channel, target.device->FindChannel(parts.channel));
  }
  return target;
}

Result<Target> FindParamset(const Container& devices, std::string_view address,
                            std::string_view key) {
  ASSIGN_OR_RETURN(Target target, FindOwner(devices, address));
  if (key == "MASTER") {
    target.paramset = &target.GetOwner().MasterParamset();
  } else if (key == "VALUES" && target.channel != nullptr) {
    target.paramset = &target.channel->ValueParamset();
  } else {
    return Errorf("Invalid paramset key for {}: {}", address, key);
  }
  return target;
}

}  // namespace

Result<> Handler::Table::CheckOpen() const {
  if (closed) {
    return Error("Ostrel is stopping and takes no registration now");
  }
  return {};
}

Handler::Handler(Settings settings, Container& devices)
    : settings_(std::move(settings)),
      devices_(devices),
      servants_(Table{.resumed = settings_.registrations_file.empty()}),
      saver_(settings_.save, std::bind_front(&Handler::WriteRegistrationsFile, this),
             std::bind_front(&Handler::ReportSave, this)) {}

void Handler::Resume() {
  const std::string& path = settings_.registrations_file;
  if (path.empty()) {
    return;
  }
  Registrations kept;
  if (auto read = ReadRegistrations(path)) {
    for (const auto& [entry, error] : read->skipped) {
      kLog.Warning("Logic layer registration {} in {} is not valid and is skipped: {}", entry, path,
                   error);
    }
    kept = std::move(read->registrations);
  } else {
    kLog.Warning("Reading of logic layer registrations from {} failed, none resumed: {}", path,
                 read.error());
  }
  *saved_.Lock() = kept;
  {
    const auto servants = servants_.Lock();
    for (const auto& [url, interface_id] : kept) {
      auto addr = ReceiverAddress(url, settings_.ccu_addr);
      if (!addr && addr.error().Is(CCUAddressUncallable())) {
        // The setting is at fault, not the entry.
        kLog.Error(
            "Logic layer registration of {} in {} is kept, and is served once CCU.Address "
            "is mended: {}",
            url, path, addr.error());
        if (std::ranges::find(servants->held, url, &Registration::url) == servants->held.end()) {
          servants->held.push_back({.url = url, .interface_id = interface_id});
        }
        continue;
      }
      if (!addr) {
        kLog.Warning("Logic layer registration of {} in {} is not valid and is skipped: {}", url,
                     path, addr.error());
        continue;
      }
      kLog.Info("Resuming registration of logic layer {}, interface ID {}", url, interface_id);
      if (servants->by_url.contains(url)) {
        continue;  // The file names it twice.
      }
      auto servant = StartServant(*std::move(addr), interface_id);
      if (!servant) {
        kLog.Error("Resuming registration of logic layer {} failed: {}", url, servant.error());
        continue;
      }
      (*servant)->Offer(Servant::Sync{.unanswered = std::bind_front(&Handler::DropUnanswered, this,
                                                                    url, std::cref(**servant))});
      servants->by_url.emplace(url, Registered{.servant = *std::move(servant), .resumed = true});
    }
    servants->resumed = true;
  }
  resumed_.notify_all();
  SaveRegistrations();
}

void Handler::Synchronize() { Broadcast(Servant::Sync()); }

void Handler::Close() {
  servants_.Lock()->closed = true;
  resumed_.notify_all();
  saver_.Stop();
  SaveRegistrations();  // What was answered up to now, also if its try has failed.
  saved_.Lock()->reset();
  servants_.Lock()->by_url.clear();
  tasks_.Close();
}

void Handler::PublishEvent(std::string_view address, std::string_view value_key,
                           const any::Value& value) {
  kLog.Trace("Publishing event: {}, {}, {}", address, value_key, value);
  Broadcast(Servant::Event{std::string(address), std::string(value_key), value});
}

void Handler::Broadcast(const Servant::Command& command) {
  const auto servants = servants_.Lock();
  for (const auto& [url, registered] : servants->by_url) {
    registered.servant->Offer(command);
  }
}

Handler::LockedTable Handler::LockForInit() {
  LockedTable servants = servants_.Lock();
  resumed_.wait(servants, [&] { return servants->resumed || servants->closed; });
  return servants;
}

Result<std::shared_ptr<Servant>> Handler::StartServant(std::string addr,
                                                       std::string_view interface_id) {
  auto servant =
      std::make_shared<Servant>(std::move(addr), interface_id, devices_, settings_.retries);
  RETURN_IF_ERROR(tasks_.Run(std::bind_front(&Servant::Run, servant)));
  return servant;
}

Result<> Handler::Init(std::string_view receiver_url, std::string_view interface_id) {
  // As the one-argument form: the logic layer ends its registration.
  if (interface_id.empty()) {
    return Deinit(receiver_url);
  }
  kLog.Debug("Registering logic layer: {}", receiver_url);
  if (receiver_url.empty()) {
    return Error("Logic layer has no URL");
  }
  {
    const auto servants = LockForInit();
    RETURN_IF_ERROR(servants->CheckOpen());
    auto& by_url = servants->by_url;
    const auto entry = by_url.find(receiver_url);
    if (entry != by_url.end() && entry->second.servant->InterfaceID() == interface_id) {
      kLog.Debug("Logic layer is already registered: {}", receiver_url);
      entry->second.resumed = false;
      entry->second.servant->Offer(Servant::Sync());
      return {};
    }
    ASSIGN_OR_RETURN(std::string addr, ReceiverAddress(receiver_url, settings_.ccu_addr));
    ASSIGN_OR_RETURN(auto servant, StartServant(std::move(addr), interface_id));
    servant->Offer(Servant::Sync());
    if (entry == by_url.end()) {
      by_url.emplace(receiver_url, Registered{.servant = std::move(servant)});
    } else {
      // A CCU that is set up anew chooses another ID, and would not hear of the old one.
      kLog.Info("Logic layer {} registered anew with interface ID {}", receiver_url, interface_id);
      std::exchange(entry->second, Registered{.servant = std::move(servant)})
          .servant->RequestStop();
    }
  }
  SaveRegistrations();
  return {};
}

Result<> Handler::Deinit(std::string_view receiver_url) {
  kLog.Debug("Unregistering logic layer: {}", receiver_url);
  {
    const auto servants = LockForInit();
    RETURN_IF_ERROR(servants->CheckOpen());
    const auto entry = servants->by_url.find(receiver_url);
    auto& held = servants->held;
    if (const auto kept = std::ranges::find(held, receiver_url, &Registration::url);
        kept != held.end()) {
      held.erase(kept);
    } else if (entry == servants->by_url.end()) {
      kLog.Debug("Logic layer is NOT registered: {}", receiver_url);
      return {};
    } else {
      servants->by_url.extract(entry).mapped().servant->RequestStop();
    }
  }
  SaveRegistrations();
  return {};
}

void Handler::DropUnanswered(std::string_view receiver_url, const Servant& servant) {
  {
    const auto servants = servants_.Lock();
    const auto entry = servants->by_url.find(receiver_url);
    if (servants->closed || entry == servants->by_url.end() ||
        entry->second.servant.get() != &servant || !entry->second.resumed) {
      return;
    }
    kLog.Warning("Logic layer {}, interface ID {}, did not answer since the start and is dropped",
                 receiver_url, servant.InterfaceID());
    servants->by_url.extract(entry).mapped().servant->RequestStop();
  }
  SaveRegistrations();
}

void Handler::SaveRegistrations() { std::ignore = saver_.SaveNow(); }

Result<> Handler::WriteRegistrationsFile() {
  const auto saved = saved_.Lock();
  if (!saved->has_value()) {
    return {};
  }
  Registrations now;
  {
    const auto servants = servants_.Lock();
    for (const auto& [url, registered] : servants->by_url) {
      now.push_back({.url = url, .interface_id = registered.servant->InterfaceID()});
    }
    now.insert(now.end(), servants->held.begin(), servants->held.end());
  }
  if (now == **saved) {
    return {};
  }
  const std::string& path = settings_.registrations_file;
  if (const auto written = WriteRegistrations(path, now); !written) {
    return Errorf("Saving of logic layer registrations to {} failed: {}", path, written.error());
  }
  *saved = std::move(now);
  return {};
}

void Handler::ReportSave(const Result<>& outcome, int failed_before) const {
  if (!outcome) {
    kLog.Error("{}", outcome.error());
  } else if (failed_before > 0) {
    kLog.Info("Logic layer registrations saved to {} after {} failed tries",
              settings_.registrations_file, failed_before);
  }
}

Result<> Handler::DeleteDevice(std::string_view address, std::int64_t /*flags*/) {
  const AddressParts parts = SplitAddress(address);
  if (!parts.channel.empty()) {
    kLog.Debug("Deletion of channel ignored: {}", address);
    return {};
  }
  settings_.deletion_notifier(parts.device);
  return devices_.RemoveDevice(parts.device);
}

Result<DeviceDescription> Handler::GetDeviceDescription(std::string_view address) {
  ASSIGN_OR_RETURN(const Target target, FindOwner(devices_, address));
  return target.GetOwner().Description();
}

Result<ParamsetDescription> Handler::GetParamsetDescription(std::string_view address,
                                                            std::string_view paramset_key) {
  ASSIGN_OR_RETURN(const Target target, FindParamset(devices_, address, paramset_key));
  ParamsetDescription description;
  for (const auto& [id, parameter] : target.paramset->Parameters()) {
    description.emplace(id, parameter->Description());
  }
  return description;
}

Result<any::Map> Handler::GetParamset(std::string_view address, std::string_view paramset_key) {
  ASSIGN_OR_RETURN(const Target target, FindParamset(devices_, address, paramset_key));
  any::Map values;
  const auto lock = target.GetOwner().Lock();
  for (const auto& [id, parameter] : target.paramset->Parameters()) {
    values.emplace(id, parameter->Value());
  }
  return values;
}

Result<> Handler::PutParamset(std::string_view address, std::string_view paramset_key,
                              const any::Map& paramset) {
  ASSIGN_OR_RETURN(const Target target, FindParamset(devices_, address, paramset_key));
  const auto lock = target.GetOwner().Lock();
  for (const auto& [id, value] : paramset) {
    ASSIGN_OR_RETURN(Parameter* const parameter, target.paramset->FindParameter(id));
    const auto fixed = FixStringParamValue(value);
    if (!fixed) {
      return Errorf("Setting of paramset {} of device/channel {} failed: {}", paramset_key, address,
                    fixed.error());
    }
    RETURN_IF_ERROR(parameter->SetValue(*fixed));
  }
  target.paramset->NotifyPutParamset(paramset);
  return {};
}

Result<any::Value> Handler::GetValue(std::string_view address, std::string_view value_key) {
  ASSIGN_OR_RETURN(const Target target, FindParamset(devices_, address, "VALUES"));
  ASSIGN_OR_RETURN(const Parameter* const parameter, target.paramset->FindParameter(value_key));
  const auto lock = target.channel->Lock();
  return parameter->Value();
}

Result<> Handler::SetValue(std::string_view address, std::string_view value_key,
                           const any::Value& value) {
  ASSIGN_OR_RETURN(const Target target, FindParamset(devices_, address, "VALUES"));
  ASSIGN_OR_RETURN(Parameter* const parameter, target.paramset->FindParameter(value_key));
  const auto fixed = FixStringParamValue(value);
  if (!fixed) {
    return Errorf("Setting of parameter {} of channel {} failed: {}", value_key, address,
                  fixed.error());
  }
  const auto lock = target.channel->Lock();
  return parameter->SetValue(*fixed);
}

Result<bool> Handler::Ping(std::string_view caller_id) {
  kLog.Trace("Publishing event: CENTRAL, PONG, {}", caller_id);
  Broadcast(Servant::Event{
      .address = "CENTRAL", .value_key = "PONG", .value = caller_id, .of_device = false});
  return true;
}

}  // namespace ostrel::ccu::itf::vdevices
