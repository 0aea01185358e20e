#include "main/certificates.h"

#include <chrono>

#include "lib/fs/file.h"
#include "lib/net/certificates.h"
#include "main/log.h"
#include "main/product.h"

namespace ostrel::main {
namespace {

constexpr std::chrono::days kValidity{3650};

Result<bool> Exists(const std::string& file) {
  auto exists = fs::Exists(file);
  if (!exists) {
    return Errorf("Accessing file {} failed: {}", file, exists.error());
  }
  return exists;
}

}  // namespace

Result<> EnsureCertificates(const rtcfg::Config& config) {
  const rtcfg::Certificates& files = config.certificates;
  ASSIGN_OR_RETURN(const bool has_cert, Exists(files.server_cert_file));
  ASSIGN_OR_RETURN(const bool has_key, Exists(files.server_key_file));
  if (has_cert && has_key) {
    return {};
  }
  if (has_cert || has_key) {
    return Errorf("Missing certificate file: {}",
                  has_cert ? files.server_key_file : files.server_cert_file);
  }
  if (!files.auto_generate) {
    return Error("No certificate files found and auto generation is disabled");
  }

  kLog.Info("Generating certificates");
  const auto now = std::chrono::system_clock::now();
  const net::CertGenerator generator{.hosts = {config.host.name},
                                     .organization = std::string(kProductName),
                                     .not_before = now,
                                     .not_after = now + kValidity,
                                     .ca_cert_file = files.ca_cert_file,
                                     .ca_key_file = files.ca_key_file,
                                     .server_cert_file = files.server_cert_file,
                                     .server_key_file = files.server_key_file};
  RETURN_IF_ERROR(generator.Generate());
  kLog.Debug("Created certificate files: {}, {}, {}, {}", files.ca_cert_file, files.ca_key_file,
             files.server_cert_file, files.server_key_file);
  return {};
}

}  // namespace ostrel::main
