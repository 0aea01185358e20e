// The input is a call or a response, in BIN-RPC or XML-RPC. A call goes on to both dispatchers, and
// a result is read as each kind of description.

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

#include "ccu/itf/binrpc/decoder.h"
#include "ccu/itf/binrpc/encode.h"
#include "ccu/itf/description_codec.h"
#include "ccu/itf/dispatcher.h"
#include "ccu/itf/xmlrpc/decode.h"
#include "ccu/itf/xmlrpc/encode.h"
#include "ccu/itf/xmlrpc/fault.h"
#include "fuzz/support.h"
#include "lib/text/number.h"

namespace ostrel::fuzz {
namespace {

using namespace ccu::itf;
using xmlrpc::Kind;
using xmlrpc::Member;
using xmlrpc::MethodCall;
using xmlrpc::Value;

// Agrees to everything.
class Layers final : public LogicLayer, public DeviceLayer {
  using Text = std::string_view;
  using Texts = std::vector<std::string>;

  Result<> Event(Text, Text, Text, const any::Value&) override { return {}; }
  Result<> NewDevices(Text, DeviceDescriptions) override { return {}; }
  Result<> DeleteDevices(Text, Texts) override { return {}; }
  Result<> UpdateDevice(Text, Text, std::int64_t) override { return {}; }
  Result<> ReplaceDevice(Text, Text, Text) override { return {}; }
  Result<> ReaddedDevice(Text, Texts) override { return {}; }
  Result<> Init(Text, Text) override { return {}; }
  Result<> Deinit(Text) override { return {}; }
  Result<DeviceDescriptions> ListDevices() override { return {}; }
  Result<> DeleteDevice(Text, std::int64_t) override { return {}; }
  Result<DeviceDescription> GetDeviceDescription(Text) override { return {}; }
  Result<ParamsetDescription> GetParamsetDescription(Text, Text) override { return {}; }
  Result<any::Map> GetParamset(Text, Text) override { return {}; }
  Result<> PutParamset(Text, Text, const any::Map&) override { return {}; }
  // Returns the key, so that text from the input gets into a response and has to pass through the
  // encoders.
  Result<any::Value> GetValue(Text, Text key) override { return key; }
  Result<> SetValue(Text, Text, const any::Value&) override { return {}; }
  Result<bool> Ping(Text) override { return true; }
};

// One dispatcher for each layer, both with the system methods, so that a call can be tried against
// either set.
struct Dispatchers {
  Dispatchers() {
    logic.AddSystemMethods();
    logic.AddLogicLayer(layers);
    device.AddSystemMethods();
    device.AddDeviceLayer(layers);
  }

  // Declared before the dispatchers, so that it is constructed before them and destroyed after
  // them.
  Layers layers;
  Dispatcher logic;
  Dispatcher device;
};

// BIN-RPC rounds a number to 30 bits, and need not get the very ends of the range right.
bool Close(std::string_view sent, std::string_view received) {
  const double number = Must(text::ParseFloat(sent));
  // Zero is tested first because its logarithm is minus infinity and would make it count as
  // extreme. Extreme means above 1e300 or below 1e-300 in size, and such a number passes whatever
  // was received.
  const bool extreme = number != 0 && std::abs(std::log10(std::abs(number))) > 300;
  // The tolerance is relative: 1000 may come back wrong by about 0.0000037, while 0 must come back
  // as exactly 0.
  return extreme ||
         std::abs(Must(text::ParseFloat(received)) - number) <= std::abs(number) * 0x1p-28;
}

// Compares the whole tree, calling itself for array elements and struct members. Members must also
// come in the same order. Only doubles may differ in their text, and then Close decides.
bool Same(const Value& sent, const Value& received) {
  const auto same_member = [](const Member& a, const Member& b) {
    return a.name == b.name && Same(a.value, b.value);
  };
  return sent.GetKind() == received.GetKind() &&
         (sent.Text() == received.Text() ||
          (sent.Is(Kind::kDouble) && Close(sent.Text(), received.Text()))) &&
         std::ranges::equal(sent.Array(), received.Array(), Same) &&
         std::ranges::equal(sent.Struct(), received.Struct(), same_member);
}

void CheckSame(const MethodCall& sent, const MethodCall& received) {
  Check(sent.method_name == received.method_name);
  Check(std::ranges::equal(sent.params, received.params, Same));
}

// Sends one call to both dispatchers, which are built once and shared by all inputs. A failed call
// is no finding: its error is encoded as a fault and takes the same way as a result.
void Dispatch(const MethodCall& call) {
  static const Dispatchers dispatchers;
  for (const Dispatcher* dispatcher : {&dispatchers.logic, &dispatchers.device}) {
    const auto result = dispatcher->Dispatch(call.method_name, Value(call.params));
    const auto response =
        result ? xmlrpc::EncodeResponse(*result) : xmlrpc::EncodeFault(result.error());
    // The encoder may refuse a result, but what it does produce must be readable as a response.
    if (response) {
      Must(xmlrpc::DecodeResponse(*response));
    }
    std::ignore = result ? binrpc::EncodeResponse(*result) : binrpc::EncodeFault(result.error());
  }
}

// Goes from reply to description to value and round once more, then compares the two values. The
// reply itself is not compared. A reply that does not fit the description, or a description
// without a value form, is passed over.
template <typename Description>
void CheckDescription(const Value& reply) {
  if (const auto description = ReadReply<Description>("method", reply)) {
    if (const Result<Value> value = ToValue(*description)) {
      const Result<Value> again = ToValue(Must(ReadReply<Description>("method", *value)));
      Check(Same(*value, Must(again)));
    }
  }
}

void ReadResult(const Value& reply) {
  CheckDescription<DeviceDescriptions>(reply);
  CheckDescription<ParamsetDescription>(reply);
  // These readers have nothing to be compared with, so they only have to return.
  std::ignore = ReadReply<any::Map>("method", reply);
  std::ignore = xmlrpc::ReadFault(reply);
  std::ignore = ToString(reply);
}

// Tries the input as a request first and as a response only if that fails. Both attempts start on
// a new connection, so the first uses up nothing that the second needs.
void FuzzBinary(std::string_view input) {
  if (const auto call = binrpc::Decoder(Incoming(input, 3).Conn(), {}).DecodeRequest()) {
    Dispatch(*call);
    if (const auto bytes = binrpc::EncodeRequest(call->method_name, call->params)) {
      CheckSame(*call, Must(binrpc::Decoder(Incoming(*bytes).Conn(), {}).DecodeRequest()));
    }
  } else if (const auto result = binrpc::Decoder(Incoming(input).Conn(), {}).DecodeResponse()) {
    ReadResult(*result);
  }
}

void FuzzXML(std::string_view input) {
  if (const auto call = xmlrpc::DecodeCall(input)) {
    Dispatch(*call);
    // These control characters are read back as the signs that windows-1252 has in their place.
    const auto is_c1 = [](char c) { return (c & 0xE0) == 0x80; };
    const auto bytes = xmlrpc::EncodeCall(call->method_name, call->params);
    // The test looks at the encoded bytes: 0x80 to 0x9F rule out the comparison, while a byte such
    // as 0xE4 does not.
    if (bytes && std::ranges::none_of(*bytes, is_c1)) {
      CheckSame(*call, Must(xmlrpc::DecodeCall(*bytes)));
    }
  } else if (const auto response = xmlrpc::DecodeResponse(input)) {
    // Without a parameter the response is taken as a fault, and the fault's value goes through the
    // same readers.
    ReadResult(response->params.empty() ? response->fault : response->params.front());
  }
}

}  // namespace

// A BIN-RPC packet starts with "Bin", which no XML document can. Empty input goes to the XML side.
void Fuzz(std::string_view input) { input.starts_with('B') ? FuzzBinary(input) : FuzzXML(input); }

}  // namespace ostrel::fuzz
