/*
 * Converts the configuration between JSON and the plain records of Config. One table for each
 * record pairs key names with member pointers; Reader walks the tables to fill a record from JSON
 * nodes, and Writer walks them to build an any::Value, both picking the overload by the field's
 * type. Reader reports failures through the nodes and not by return values, so Decode asks the
 * root for errors once the whole walk is done. A field without an entry in its table is neither
 * read nor written.
 */
#include "rtcfg/codec.h"

#include <tuple>
#include <utility>

namespace ostrel::rtcfg {
namespace {

// One entry of a table. T differs between entries, which is why a table is a tuple and not an
// array.
template <typename Record, typename T>
struct Key {
  // Lets both template arguments be deduced from the member pointer: Key{"Port", &HTTP::port}
  // becomes a Key<HTTP, std::int64_t>.
  constexpr Key(std::string_view key, T Record::*field) : name(key), member(field) {}

  // Only a view, so the text must outlive the table, as string literals do.
  std::string_view name;
  T Record::*member;
};

// The keys of each record in the order of the file. Reading and writing both follow these tables.
template <typename Record>
constexpr auto kKeys = nullptr;

// clang-format off
template <> constexpr auto kKeys<CCU> = std::tuple{
    Key{"Address", &CCU::address},
    Key{"Interfaces", &CCU::interfaces},
    Key{"InitID", &CCU::init_id}};
template <> constexpr auto kKeys<Host> = std::tuple{
    Key{"Name", &Host::name},
    Key{"Address", &Host::address}};
template <> constexpr auto kKeys<Logging> = std::tuple{
    Key{"Level", &Logging::level},
    Key{"FilePath", &Logging::file_path}};
template <> constexpr auto kKeys<HTTP> = std::tuple{
    Key{"Port", &HTTP::port},
    Key{"PortTLS", &HTTP::port_tls},
    Key{"CORSOrigins", &HTTP::cors_origins},
    Key{"WebUIDir", &HTTP::web_ui_dir}};
template <> constexpr auto kKeys<MQTTSharedTopic> = std::tuple{
    Key{"Pattern", &MQTTSharedTopic::pattern},
    Key{"LocalPrefix", &MQTTSharedTopic::local_prefix},
    Key{"RemotePrefix", &MQTTSharedTopic::remote_prefix},
    Key{"QoS", &MQTTSharedTopic::qos}};
template <> constexpr auto kKeys<MQTTBridge> = std::tuple{
    Key{"Enable", &MQTTBridge::enable},
    Key{"Address", &MQTTBridge::address},
    Key{"Port", &MQTTBridge::port},
    Key{"BufferSize", &MQTTBridge::buffer_size},
    Key{"UseTLS", &MQTTBridge::use_tls},
    Key{"CACertFile", &MQTTBridge::ca_cert_file},
    Key{"Insecure", &MQTTBridge::insecure},
    Key{"Username", &MQTTBridge::username},
    Key{"Password", &MQTTBridge::password},
    Key{"ClientID", &MQTTBridge::client_id},
    Key{"CleanSession", &MQTTBridge::clean_session},
    Key{"Incoming", &MQTTBridge::incoming},
    Key{"Outgoing", &MQTTBridge::outgoing}};
template <> constexpr auto kKeys<MQTT> = std::tuple{
    Key{"Port", &MQTT::port},
    Key{"PortTLS", &MQTT::port_tls},
    Key{"BufferSize", &MQTT::buffer_size},
    Key{"WebSocketPath", &MQTT::web_socket_path},
    Key{"Bridge", &MQTT::bridge}};
template <> constexpr auto kKeys<BINRPC> = std::tuple{
    Key{"Port", &BINRPC::port}};
template <> constexpr auto kKeys<Certificates> = std::tuple{
    Key{"AutoGenerate", &Certificates::auto_generate},
    Key{"CACertFile", &Certificates::ca_cert_file},
    Key{"CAKeyFile", &Certificates::ca_key_file},
    Key{"ServerCertFile", &Certificates::server_cert_file},
    Key{"ServerKeyFile", &Certificates::server_key_file}};
template <> constexpr auto kKeys<Permission> = std::tuple{
    Key{"Identifier", &Permission::identifier},
    Key{"Description", &Permission::description},
    Key{"Endpoint", &Permission::endpoint},
    Key{"Kind", &Permission::kind},
    Key{"PVFilter", &Permission::pv_filter}};
template <> constexpr auto kKeys<User> = std::tuple{
    Key{"Identifier", &User::identifier},
    Key{"Active", &User::active},
    Key{"Description", &User::description},
    Key{"Password", &User::password},
    Key{"EncryptedPassword", &User::encrypted_password},
    Key{"Permissions", &User::permissions}};
template <> constexpr auto kKeys<Channel> = std::tuple{
    Key{"Kind", &Channel::kind},
    Key{"MasterParamset", &Channel::master_paramset}};
template <> constexpr auto kKeys<Device> = std::tuple{
    Key{"Address", &Device::address},
    Key{"HMType", &Device::hm_type},
    Key{"Channels", &Device::channels}};
template <> constexpr auto kKeys<VirtualDevices> = std::tuple{
    Key{"Enable", &VirtualDevices::enable},
    Key{"NextSerialNo", &VirtualDevices::next_serial_no},
    Key{"Devices", &VirtualDevices::devices}};
// A specialization has to stand ahead of the first HasKeys test for its record, which would
// otherwise see the nullptr of the primary template.
template <> constexpr auto kKeys<Config> = std::tuple{
    Key{"CCU", &Config::ccu},
    Key{"Host", &Config::host},
    Key{"Logging", &Config::logging},
    Key{"HTTP", &Config::http},
    Key{"MQTT", &Config::mqtt},
    Key{"BINRPC", &Config::binrpc},
    Key{"Certificates", &Config::certificates},
    Key{"Users", &Config::users},
    Key{"VirtualDevices", &Config::virtual_devices}};
// clang-format on

template <typename T>
concept HasKeys = !std::is_null_pointer_v<decltype(kKeys<T>)>;

// Overloads for every type of field. They are members so that they can call each other in any
// order.
struct Reader {
  static void Read(const json::Node& node, std::string& text) { text = node.String(); }
  static void Read(const json::Node& node, bool& flag) { flag = node.Bool(); }
  static void Read(const json::Node& node, std::int64_t& number) { number = node.Int(); }
  // Takes any kind of JSON value, such as the list [1.5,null] for a master parameter, and leaves
  // judging it to later checks.
  static void Read(const json::Node& node, any::Value& value) { value = node.Dynamic(); }

  static void Read(const json::Node& node, std::uint8_t& byte) {
    const std::int64_t number = node.Int();
    // Tested ahead of the cast, which would silently turn 256 into 0.
    if (!std::in_range<std::uint8_t>(number)) {
      node.SetErr(Errorf("json: {} is not an unsigned 8-bit integer", number));
    }
    // Reached after an error too; Decode then returns the error and drops the record with the
    // wrapped number.
    byte = static_cast<std::uint8_t>(number);
  }

  static void Read(const json::Node& node, logging::LogLevel& level) {
    ReadName(node, logging::ParseLogLevel, level);
  }

  static void Read(const json::Node& node, ChannelKind& kind) {
    ReadName(node, ParseChannelKind, kind);
  }

  static void Read(const json::Node& node, ccu::itf::Type& type) {
    ReadName(node, ccu::itf::ParseType, type);
  }

  template <typename T>
  static void Read(const json::Node& node, List<T>& list) {
    // Reset clears old elements, so that new ones replace them and do not extend them, and marks
    // the list as assigned. That keeps [] apart from null, which leaves the list as it was.
    if (!node.IsNull()) {
      list.Reset();
    }
    for (const json::Node& element : node.Elements()) {
      // The element is made first, with its defaults, and then filled in place.
      Read(element, list.emplace_back());
    }
  }

  template <typename T>
  static void Read(const json::Node& node, Table<T>& table) {
    // As with lists, entries that the document does not have are dropped, unless it has null here.
    if (!node.IsNull()) {
      table.Reset();
    }
    for (const auto& [name, member] : node.Members()) {
      // The overload follows from T, so a table of devices leads on to their lists of channels and
      // from there to the tables of parameters.
      Read(member, table[name]);
    }
  }

  template <HasKeys Record>
  static void Read(const json::Node& node, Record& record) {
    // The fold over the comma operator reads the keys from left to right in table order. The dot
    // binds tighter than the member pointer operator, so key.member is taken first and then
    // applied to the record.
    std::apply([&](auto... key) { (Read(node.Field(key.name), record.*key.member), ...); },
               kKeys<Record>);
  }

  // Reads an enum by its name. If parsing fails on a null, the value stays as it was and no error
  // is set; any other name that parse refuses becomes an error of this node.
  template <typename Enum>
  static void ReadName(const json::Node& node, Result<Enum> (*parse)(std::string_view),
                       Enum& value) {
    if (const auto parsed = parse(node.String())) {
      value = *parsed;
    } else if (!node.IsNull()) {
      node.SetErr(parsed.error());
    }
  }
};

struct Writer {
  // Strings, flags and numbers come here too, by converting to any::Value. The overload for
  // records does not compete for them, since it is limited to types that have a table.
  static any::Value Write(const any::Value& scalar) { return scalar; }
  static any::Value Write(logging::LogLevel level) { return ToString(level); }
  static any::Value Write(ChannelKind kind) { return ToString(kind); }
  static any::Value Write(ccu::itf::Type type) { return Info(type).name; }

  template <typename T>
  static any::Value Write(const List<T>& list) {
    any::List elements;
    for (const T& element : list) {
      elements.push_back(Write(element));
    }
    // Gives back the difference that Read recorded: a list never assigned or filled becomes null,
    // and an assigned but empty one becomes [].
    return list.IsNull() ? any::Value() : any::Value(std::move(elements));
  }

  template <typename T>
  static any::Value Write(const Table<T>& table) {
    any::Map members;
    for (const auto& [name, member] : table) {
      members[name] = Write(member);
    }
    return table.IsNull() ? any::Value() : any::Value(std::move(members));
  }

  template <HasKeys Record>
  static any::Value Write(const Record& record) {
    // Braced initializers are evaluated from left to right, so the fields come out in table order.
    // A field that is itself a record passes through this overload again.
    return std::apply(
        [&](auto... key) {
          return any::Record{any::Field{std::string(key.name), Write(record.*key.member)}...};
        },
        kKeys<Record>);
  }
};

}  // namespace

Result<Config> Decode(std::string_view text) {
  ASSIGN_OR_RETURN(const json::Literal document, json::DecodeLiteral(text));
  const json::Node root(document);
  // Starts from the defaults, so an enum that the file leaves out keeps its initializer, such as
  // kOff for the log level.
  Config config;
  Reader::Read(root, config);
  // An error set on a nested node shows at the root as well. Until this line, config may be only
  // partly filled.
  RETURN_IF_ERROR(root.Err());
  return config;
}

// Defined here and not in the header, so other source files can link only to the instantiations
// below, and a further type of part needs its own line there. Nothing is returned, so the caller
// has to ask the node for errors.
template <typename Part>
void DecodePart(const json::Node& node, Part& part) {
  Reader::Read(node, part);
}

template void DecodePart(const json::Node& node, Device& part);
// Goes through the overload for lists: a node that is not null replaces the interfaces as a whole.
template void DecodePart(const json::Node& node, List<ccu::itf::Type>& part);

any::Value ToValue(const Config& config) { return Writer::Write(config); }

}  // namespace ostrel::rtcfg
