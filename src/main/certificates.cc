#include "main/certificates.h"

#include <chrono>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/chrono.h>
#include <fmt/ranges.h>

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

// Whether both files of a certificate and its key exist. Fails if only one does.
Result<bool> BothExist(const std::string& cert_file, const std::string& key_file) {
  ASSIGN_OR_RETURN(const bool has_cert, Exists(cert_file));
  ASSIGN_OR_RETURN(const bool has_key, Exists(key_file));
  if (has_cert != has_key) {
    return Errorf("Missing certificate file: {}", has_cert ? key_file : cert_file);
  }
  return has_cert;
}

Result<> RefuseEmptyNames(const rtcfg::Certificates& files) {
  std::vector<std::string_view> empty;
  for (const auto& [name, value] :
       {std::pair{"Certificates.CACertFile", &files.ca_cert_file},
        std::pair{"Certificates.CAKeyFile", &files.ca_key_file},
        std::pair{"Certificates.ServerCertFile", &files.server_cert_file},
        std::pair{"Certificates.ServerKeyFile", &files.server_key_file}}) {
    if (value->empty()) {
      empty.emplace_back(name);
    }
  }
  if (!empty.empty()) {
    return Errorf("Certificates cannot be generated, as these settings are empty: {}",
                  fmt::join(empty, ", "));
  }
  return {};
}

std::string Date(std::chrono::system_clock::time_point time) {
  return fmt::format("{:%Y-%m-%d %H:%M:%S} UTC", std::chrono::floor<std::chrono::seconds>(time));
}

// A certificate out of its time is still served: clients that are told to trust it go on working.
void WarnIfOutOfTime(const std::string& cert_file) {
  // One that cannot be read fails the listeners, which say why.
  const auto validity = net::ReadValidity(cert_file);
  if (!validity) {
    return;
  }
  const auto now = std::chrono::system_clock::now();
  if (now < validity->not_before || now > validity->not_after) {
    kLog.Warning("Server certificate {} {}: valid from {} until {}", cert_file,
                 now < validity->not_before ? "is not valid yet" : "has expired",
                 Date(validity->not_before), Date(validity->not_after));
  }
}

}  // namespace

Result<> EnsureCertificates(const rtcfg::Config& config) {
  const rtcfg::Certificates& files = config.certificates;
  ASSIGN_OR_RETURN(const bool has_server, BothExist(files.server_cert_file, files.server_key_file));
  if (has_server) {
    WarnIfOutOfTime(files.server_cert_file);
    return {};
  }
  if (!files.auto_generate) {
    return Error("No certificate files found and auto generation is disabled");
  }
  RETURN_IF_ERROR(RefuseEmptyNames(files));
  ASSIGN_OR_RETURN(const bool has_ca, BothExist(files.ca_cert_file, files.ca_key_file));

  const auto now = std::chrono::system_clock::now();
  const net::CertGenerator generator{.hosts = {config.host.name},
                                     .organization = std::string(kProductName),
                                     .not_before = now,
                                     .not_after = now + kValidity,
                                     .ca_cert_file = files.ca_cert_file,
                                     .ca_key_file = files.ca_key_file,
                                     .server_cert_file = files.server_cert_file,
                                     .server_key_file = files.server_key_file};
  if (has_ca) {
    kLog.Info("Generating server certificate, signed by CA {}", files.ca_cert_file);
    RETURN_IF_ERROR(generator.GenerateServer());
    kLog.Debug("Created certificate files: {}, {}", files.server_cert_file, files.server_key_file);
    return {};
  }
  kLog.Info("Generating certificates");
  RETURN_IF_ERROR(generator.Generate());
  kLog.Debug("Created certificate files: {}, {}, {}, {}", files.ca_cert_file, files.ca_key_file,
             files.server_cert_file, files.server_key_file);
  return {};
}

}  // namespace ostrel::main
