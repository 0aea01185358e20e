/*
 * Holds the whole configuration as nested aggregates, with Config at the top. The initializers
 * give the values a record starts with, while List and Table also remember whether they were ever
 * assigned, so that null and empty stay apart. The tables of the codec refer to the members by
 * pointer, so a new field needs an entry there, and its type needs an overload in both Reader and
 * Writer.
 */
#pragma once

#include <cstdint>
#include <string>

#include "ccu/itf/type.h"
#include "lib/any/value.h"
#include "logging/logging.h"
#include "rtcfg/channel_kind.h"
#include "rtcfg/nullable.h"
#include "rtcfg/user.h"

// The configuration record, as plain values. docs/configuration.md explains every field.
namespace ostrel::rtcfg {

struct CCU {
  std::string address;
  List<ccu::itf::Type> interfaces;
  std::string init_id;
};

struct Host {
  std::string name;
  std::string address;
};

struct Logging {
  logging::LogLevel level = logging::LogLevel::kOff;
  std::string file_path;
};

struct HTTP {
  std::int64_t port = 0;
  std::int64_t port_tls = 0;
  List<std::string> cors_origins;
  std::string web_ui_dir;
};

struct MQTTSharedTopic {
  std::string pattern;
  std::string local_prefix;
  std::string remote_prefix;
  // When read from JSON, numbers outside 0 to 255 are refused for this type.
  std::uint8_t qos = 0;
};

struct MQTTBridge {
  bool enable = false;
  std::string address;
  std::int64_t port = 0;
  std::int64_t buffer_size = 0;
  bool use_tls = false;
  std::string ca_cert_file;
  bool insecure = false;
  std::string username;
  std::string password;  // In the clear, since the remote broker must be sent it.
  std::string client_id;
  bool clean_session = false;
  List<MQTTSharedTopic> incoming;
  List<MQTTSharedTopic> outgoing;
};

struct MQTT {
  std::int64_t port = 0;
  std::int64_t port_tls = 0;
  std::int64_t buffer_size = 0;
  std::string web_socket_path;
  MQTTBridge bridge;
};

struct BINRPC {
  std::int64_t port = 0;
};

struct Certificates {
  bool auto_generate = false;
  std::string ca_cert_file;
  std::string ca_key_file;
  std::string server_cert_file;
  std::string server_key_file;

  // Paths compare as text, so two spellings of one file count as different.
  bool operator==(const Certificates&) const = default;
};

struct Channel {
  ChannelKind kind = ChannelKind::kStaticKey;
  Table<any::Value> master_paramset;
};

struct Device {
  std::string address;
  std::string hm_type;
  List<Channel> channels;
};

struct VirtualDevices {
  bool enable = false;
  std::int64_t next_serial_no = 0;
  // The keys are unique but the addresses inside need not be, which is why FindSharedAddresses
  // exists.
  Table<Device> devices;
};

struct Config {
  CCU ccu;
  Host host;
  Logging logging;
  HTTP http;
  MQTT mqtt;
  BINRPC binrpc;
  Certificates certificates;
  Table<User> users;
  VirtualDevices virtual_devices;

  // Replaces a user of the same identifier, and keeps the table's key equal to that identifier.
  void AddUser(const User& user) { users[user.identifier] = user; }
};

}  // namespace ostrel::rtcfg
