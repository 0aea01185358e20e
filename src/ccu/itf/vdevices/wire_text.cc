#include "ccu/itf/vdevices/wire_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

#include "ccu/itf/vdevices/log.h"
#include "ccu/itf/xmlrpc/encode.h"
#include "lib/http/client.h"
#include "lib/net/url_host.h"
#include "lib/text/strings.h"
#include "lib/text/unicode.h"

namespace ostrel::ccu::itf::vdevices {
namespace {

// These logic layers name a port that is only open within the CCU. Its web server passes another
// one on to them.
struct Proxy {
  std::string_view url;
  std::string_view port_and_path;
};

constexpr auto kProxies = std::to_array<Proxy>({
    {"xmlrpc_bin://127.0.0.1:31999", "1999"},
    {"http://127.0.0.1:39292/bidcos", "9292/bidcos"},
});

// The number of a decimal character reference at the start of `text`, which it removes. None if
// `text` starts with no reference. One too large for 32 bits gives the largest, which is no
// character.
std::optional<std::uint32_t> TakeReference(std::string_view& text) {
  if (!text.starts_with("&#")) {
    return std::nullopt;
  }
  std::uint32_t code = std::numeric_limits<std::uint32_t>::max();
  const char* const digits = text.data() + 2;
  const char* const end = std::from_chars(digits, text.data() + text.size(), code).ptr;
  const std::string_view rest = text.substr(static_cast<size_t>(end - text.data()));
  if (end == digits || !rest.starts_with(';')) {
    return std::nullopt;
  }
  text = rest.substr(1);
  return code;
}

}  // namespace

Result<std::string> ReceiverAddress(std::string_view url, std::string_view ccu_addr) {
  std::string address;
  if (const auto* proxy = std::ranges::find(kProxies, url, &Proxy::url); proxy != kProxies.end()) {
    if (const auto callable = net::CheckURLHost(ccu_addr); !callable) {
      return Error(fmt::format("Logic layer URL {} is called at CCU.Address {}, which cannot be "
                               "called: {}",
                               text::Quote(url), text::Quote(ccu_addr), callable.error()),
                   CCUAddressUncallable());
    }
    address = fmt::format("{}:{}", ccu_addr, proxy->port_and_path);
    kLog.Debug("Patched receiver address: {}", address);
  } else {
    // The port of ReGaHss that is named for BIN-RPC speaks XML-RPC too.
    std::string_view rest = url;
    for (const std::string_view scheme : {"http://", "xmlrpc://", "xmlrpc_bin://"}) {
      rest = text::TrimPrefix(rest, scheme);
    }
    address = rest;
  }
  if (const auto reachable = http::CheckAddress(address); !reachable) {
    return Errorf("Logic layer URL {} cannot be called: {}", text::Quote(url), reachable.error());
  }
  return address;
}

Result<any::Value> FixStringParamValue(const any::Value& value) {
  const auto* raw = value.As<std::string>();
  if (raw == nullptr) {
    return value;
  }
  if (std::ranges::any_of(*raw, [](char byte) { return static_cast<unsigned char>(byte) > 127; })) {
    return Errorf("non ASCII character in string: {}", *raw);
  }
  std::string fixed;
  for (std::string_view rest = *raw; !rest.empty();) {
    const auto code = TakeReference(rest);
    if (!code) {
      fixed += text::TakeCharacter(rest).bytes;
    } else if (xmlrpc::Carries(*code)) {
      text::AppendCharacter(fixed, *code);
    } else {
      return Errorf("unsupported character reference in string: {}", *raw);
    }
  }
  return any::Value(std::move(fixed));
}

}  // namespace ostrel::ccu::itf::vdevices
