#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "lib/result.h"

namespace ostrel::net {

// Makes a private CA and a server certificate signed by it, with ECDSA keys on P-256.
struct CertGenerator {
  std::vector<std::string> hosts;  // Names or IP addresses.
  std::string organization;
  std::chrono::system_clock::time_point not_before;
  std::chrono::system_clock::time_point not_after;
  std::string ca_cert_file;
  std::string ca_key_file;
  std::string server_cert_file;
  std::string server_key_file;

  // Writes the four PEM files. A failure leaves those written before it in place.
  Result<> Generate() const;

  // Writes the server's two files, signed by the CA of the other two, which it only reads. Fails,
  // writing nothing, if it cannot read them or the key is not the certificate's.
  Result<> GenerateServer() const;
};

struct Validity {
  std::chrono::system_clock::time_point not_before;
  std::chrono::system_clock::time_point not_after;
};

// When the first certificate of the PEM file is valid.
Result<Validity> ReadValidity(const std::string& cert_file);

}  // namespace ostrel::net
