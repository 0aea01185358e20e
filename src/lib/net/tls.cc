/*
 * Builds the OpenSSL contexts that TLS sessions are made from. Both factories start from the base
 * settings of NewContext and add their own side's: a server its certificate and key, a client its
 * rules of verification. A file that fails to load ends the build with an error, so no TlsConfig
 * comes of it.
 */
#include "lib/net/tls.h"

#include <csignal>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "lib/fs/file.h"
#include "lib/net/openssl.h"

namespace ostrel::net {
namespace {

Result<std::shared_ptr<SSL_CTX>> NewContext(const SSL_METHOD* method) {
  std::signal(SIGPIPE, SIG_IGN);
  // Old entries in this thread's error queue could otherwise be taken for the cause of a failure
  // here.
  ERR_clear_error();
  std::shared_ptr<SSL_CTX> context(SSL_CTX_new(method), SSL_CTX_free);
  if (!context) {
    return OpenSslError("tls");
  }
  SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
  // Without renegotiation a write never waits for input, which the reading thread might take.
  SSL_CTX_set_options(context.get(), SSL_OP_NO_RENEGOTIATION | SSL_OP_IGNORE_UNEXPECTED_EOF);
  // A write may take only part of its bytes, and its retry may pass them from another address.
  SSL_CTX_set_mode(context.get(), SSL_MODE_ENABLE_PARTIAL_WRITE |
                                      SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER |
                                      SSL_MODE_RELEASE_BUFFERS);
  SSL_CTX_set_session_cache_mode(context.get(), SSL_SESS_CACHE_OFF);
  // An encrypted key is an error, not a reason to wait at the terminal.
  SSL_CTX_set_default_passwd_cb(context.get(), [](char*, int, int, void*) { return 0; });
  return context;
}

}  // namespace

Result<TlsConfig> TlsConfig::ForServer(const std::string& cert_file, const std::string& key_file) {
  ASSIGN_OR_RETURN(auto context, NewContext(TLS_server_method()));
  if (SSL_CTX_use_certificate_chain_file(context.get(), cert_file.c_str()) != 1) {
    return OpenSslError("load " + cert_file);
  }
  // The key is checked against the certificate loaded above, so that has to come first. A key that
  // doesn't match is reported under the key file's name.
  if (SSL_CTX_use_PrivateKey_file(context.get(), key_file.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(context.get()) != 1) {
    return OpenSslError("load " + key_file);
  }
  return TlsConfig(std::move(context));
}

Result<TlsConfig> TlsConfig::ForClient(const std::string& ca_file, bool insecure) {
  ASSIGN_OR_RETURN(auto context, NewContext(TLS_client_method()));
  SSL_CTX_set_verify(context.get(), insecure ? SSL_VERIFY_NONE : SSL_VERIFY_PEER, nullptr);
  if (ca_file.empty()) {
    SSL_CTX_set_default_verify_paths(context.get());
  } else if (SSL_CTX_load_verify_file(context.get(), ca_file.c_str()) != 1) {
    // Reading the file tells one that can't be read, whose own error is returned, from one that is
    // readable but yields no certificates.
    RETURN_IF_ERROR(fs::ReadFile(ca_file));
    return Error("Invalid file format");
  }
  // A trusted certificate need not be a root.
  X509_VERIFY_PARAM_set_flags(SSL_CTX_get0_param(context.get()), X509_V_FLAG_PARTIAL_CHAIN);
  return TlsConfig(std::move(context));
}

}  // namespace ostrel::net
