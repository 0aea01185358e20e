/*
 * Checks a request's headers and method, then either answers with an error status or switches the
 * connection to the web socket protocol. Upgrade makes its checks before it sets a header of its
 * own, and a failed one returns through Refuse, which sends the answer itself. A caller that gets
 * such an error has nothing left to send.
 */
#include "lib/websocket/upgrade.h"

#include <array>
#include <string>

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace ostrel::websocket {
namespace {

constexpr std::string_view kVersion = "13";

// Proves to the client that its handshake was understood (RFC 6455, section 4.2.2).
std::string AcceptKey(std::string_view key) {
  const std::string salted = fmt::format("{}258EAFA5-E914-47DA-95CA-C5AB0DC85B11", key);
  std::array<unsigned char, SHA_DIGEST_LENGTH> digest{};
  SHA1(reinterpret_cast<const unsigned char*>(salted.data()), salted.size(), digest.data());
  // The 20 bytes of the digest become 28 characters, and EVP_EncodeBlock adds a NUL that its
  // result does not count. These 40 bytes hold all 29.
  std::array<unsigned char, 2 * digest.size()> base64{};
  const int size = EVP_EncodeBlock(base64.data(), digest.data(), SHA_DIGEST_LENGTH);
  return {base64.begin(), base64.begin() + size};
}

Error Refuse(http::ResponseWriter& writer, int status, std::string_view reason) {
  // Goes with every refusal, so that a client of another version learns which one to use.
  writer.headers.Set("Sec-WebSocket-Version", kVersion);
  writer.SendText(status, http::ReasonPhrase(status));
  return Errorf("websocket: {}", reason);
}

}  // namespace

Result<http::Upgraded> Upgrade(http::ResponseWriter& writer, const http::Request& request,
                               std::string_view subprotocol) {
  const http::Headers& headers = request.headers;
  const std::string_view key = headers.Get("Sec-WebSocket-Key");
  if (!headers.HasToken("Connection", "upgrade") || !headers.HasToken("Upgrade", "websocket")) {
    return Refuse(writer, 400, "the client does not ask for a web socket");
  }
  if (request.method != "GET") {
    return Refuse(writer, 405, "request method is not GET");
  }
  if (!headers.HasToken("Sec-WebSocket-Version", kVersion)) {
    return Refuse(writer, 400, "unsupported version");
  }
  if (key.empty()) {
    return Refuse(writer, 400, "the key is missing");
  }
  writer.headers.Set("Upgrade", "websocket");
  writer.headers.Set("Connection", "Upgrade");
  writer.headers.Set("Sec-WebSocket-Accept", AcceptKey(key));
  // Without a match the handshake still succeeds, but names no subprotocol.
  if (headers.HasToken("Sec-WebSocket-Protocol", subprotocol)) {
    writer.headers.Set("Sec-WebSocket-Protocol", subprotocol);
  }
  return writer.SwitchProtocols();
}

}  // namespace ostrel::websocket
