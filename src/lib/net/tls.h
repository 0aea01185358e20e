#pragma once

#include <memory>
#include <string>

#include "lib/result.h"

struct ssl_ctx_st;

namespace ostrel::net {

// The settings of one side of TLS connections, version 1.2 or later. Immutable and cheap to copy.
// Making one has the process ignore SIGPIPE, which OpenSSL's writes would raise.
class TlsConfig {
 public:
  // From the PEM files of the certificate, with its chain, and of its key.
  static Result<TlsConfig> ForServer(const std::string& cert_file, const std::string& key_file);

  // Verifies the server's chain, and that it is for the host name or address dialled. Trusts the
  // certificates of the PEM file `ca_file`, or the system's if that is empty. A file without any
  // fails with "Invalid file format". `insecure` turns all verification off.
  static Result<TlsConfig> ForClient(const std::string& ca_file, bool insecure);

 private:
  friend class TlsSession;

  explicit TlsConfig(std::shared_ptr<ssl_ctx_st> context) : context_(std::move(context)) {}

  std::shared_ptr<ssl_ctx_st> context_;
};

}  // namespace ostrel::net
