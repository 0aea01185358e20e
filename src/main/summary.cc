#include "main/summary.h"

#include <string_view>
#include <vector>

#include "lib/net/url_host.h"
#include "lib/text/unicode.h"
#include "main/log.h"
#include "main/product.h"
#include "rtcfg/check.h"

namespace ostrel::main {

void LogSummary(const rtcfg::Config& config) {
  kLog.Info("{} V{}", kProductName, kVersion);
  kLog.Info("{}", kProductDescription);
  kLog.Info("Configuration:");
  kLog.Info("  Log level: {}", ToString(config.logging.level));
  kLog.Info("  Log file: {}", config.logging.file_path);
  kLog.Info("  Server host name: {}", config.host.name);
  kLog.Info("  Server address: {}", config.host.address);
  kLog.Info("  HTTP port: {}", config.http.port);
  kLog.Info("  HTTPS port: {}", config.http.port_tls);
  kLog.Info("  CORS origins: {}", fmt::to_string(fmt::join(config.http.cors_origins, ",")));
  kLog.Info("  Web UI dir: {}", config.http.web_ui_dir);
  kLog.Info("  MQTT port: {}", config.mqtt.port);
  kLog.Info("  Secure MQTT port: {}", config.mqtt.port_tls);
  kLog.Info("  MQTT web socket path: {}", config.mqtt.web_socket_path);
  if (const rtcfg::MQTTBridge& bridge = config.mqtt.bridge; bridge.enable) {
    kLog.Info("  MQTT bridge address: {}", bridge.address);
    kLog.Info("  MQTT bridge port: {}", bridge.port);
    kLog.Info("  MQTT bridge TLS: {}", bridge.use_tls);
    kLog.Info("  MQTT bridge user name: {}", bridge.username);
    kLog.Info("  MQTT bridge client ID: {}", bridge.client_id);
  }
  const rtcfg::Certificates& files = config.certificates;
  kLog.Info("  Generate certificates: {}", files.auto_generate);
  kLog.Info("  Certificate files: {}, {}, {}, {}", files.ca_cert_file, files.ca_key_file,
            files.server_cert_file, files.server_key_file);
  kLog.Info("  CCU address: {}", config.ccu.address);
  kLog.Info("  Interfaces: {}", ccu::itf::ToString(config.ccu.interfaces));
  kLog.Info("  Init ID: {}", config.ccu.init_id);
  kLog.Info("  Virtual devices: {}", config.virtual_devices.enable);
}

void WarnOfUnenforcedPermissions(const rtcfg::Config& config) {
  for (const auto& [user_name, user] : config.users) {
    for (const auto& [name, permission] : user.permissions) {
      std::vector<std::string_view> restrictions;
      if (permission.kind != rtcfg::kAllKinds) {
        restrictions.emplace_back("Kind");
      }
      if (!permission.pv_filter.empty() && permission.Covers(rtcfg::kEndpointMQTT)) {
        restrictions.emplace_back("PVFilter on MQTT");
      }
      if (!restrictions.empty()) {
        kLog.Warning("Restriction of permission {} of user {} is not enforced: {}", name, user_name,
                     fmt::to_string(fmt::join(restrictions, ", ")));
      }
    }
  }
}

void WarnOfUnusableEntries(const rtcfg::Config& config) {
  for (const auto& [name, user] : config.users) {
    // An empty one leaves the user without a password, as a clear-text one does that cannot be
    // hashed, which the store has told of.
    const auto checked = rtcfg::CheckHash(user.encrypted_password);
    if (!checked && !user.encrypted_password.empty()) {
      kLog.Warning("User {} cannot log in, as its EncryptedPassword is refused: {}", name,
                   checked.error());
    }
  }
  for (const Error& shared : rtcfg::FindSharedAddresses(config.virtual_devices.devices)) {
    kLog.Error("{}: only the first is served", shared);
  }
}

void ReportUncallableCCUAddress(const rtcfg::Config& config) {
  const std::string& address = config.ccu.address;
  if (const auto callable = net::CheckURLHost(address); !callable) {
    kLog.Error("CCU.Address {} cannot be called: {}. Give the CCU's host name or address alone.",
               text::Quote(address), callable.error());
  }
}

}  // namespace ostrel::main
