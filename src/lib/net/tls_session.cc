/*
 * Runs TLS over a non-blocking socket, one attempt at a time. A session is attached to its
 * descriptor and set to accept or connect; then Handshake, Read and Write each make one OpenSSL
 * call through Attempt, which reports the bytes moved or the poll events to await before trying
 * again. The mutex guards the OpenSSL object and the flag that marks it broken.
 */
#include "lib/net/tls_session.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "lib/net/openssl.h"

namespace ostrel::net {

Result<std::unique_ptr<TlsSession>> TlsSession::Accept(const TlsConfig& config, int fd) {
  auto session = std::make_unique<TlsSession>(config);
  RETURN_IF_ERROR(session->Attach(fd));
  SSL_set_accept_state(session->ssl_);
  return session;
}

Result<std::unique_ptr<TlsSession>> TlsSession::Connect(const TlsConfig& config, int fd,
                                                        const std::string& host) {
  auto session = std::make_unique<TlsSession>(config);
  RETURN_IF_ERROR(session->Attach(fd));
  SSL* ssl = session->ssl_;
  SSL_set_connect_state(ssl);
  // This succeeds only if the host parses as an address, such as 127.0.0.1. The certificate must
  // then be for that address, and no server name is sent, since that extension carries only host
  // names.
  if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1) {
    return session;
  }
  // An empty name would turn the check of the name off.
  std::string name = host.empty() ? "localhost" : host;
  if (SSL_set1_host(ssl, name.c_str()) != 1 ||
      SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, name.data()) != 1) {
    return OpenSslError("tls");
  }
  return session;
}

// SSL_new returns null on failure, which Attach reports, so Attach has to run before any other
// use.
TlsSession::TlsSession(const TlsConfig& config) : ssl_(SSL_new(config.context_.get())) {}

// Leaves the descriptor open, as SSL_set_fd doesn't take ownership of it.
TlsSession::~TlsSession() { SSL_free(ssl_); }

Result<> TlsSession::Attach(int fd) {
  if (ssl_ == nullptr || SSL_set_fd(ssl_, fd) != 1) {
    return OpenSslError("tls");
  }
  ::fcntl(fd, F_SETFL, O_NONBLOCK);
  return {};
}

template <typename Call>
Result<Progress> TlsSession::Attempt(const Call& call) {
  const std::scoped_lock lock(mutex_);
  if (broken_) {
    return ToError(Failure::kEndOfStream);
  }
  // SSL_get_error also looks at the error queue, so a leftover entry would turn a mere need to
  // wait into a failure.
  ERR_clear_error();
  // If this is still 0 in the case of SSL_ERROR_SYSCALL, the stream ended without a failed system
  // call.
  errno = 0;
  size_t bytes = 0;
  const int outcome = call(bytes);
  const int system_error = errno;
  switch (SSL_get_error(ssl_, outcome)) {
    case SSL_ERROR_NONE:
      return Progress{.bytes = bytes};
    // A handshake can need either direction, so the events come from OpenSSL's answer and not from
    // the operation asked for.
    case SSL_ERROR_WANT_READ:
      return Progress{.wait_for = POLLIN};
    case SSL_ERROR_WANT_WRITE:
      return Progress{.wait_for = POLLOUT};
    case SSL_ERROR_ZERO_RETURN:
      // The peer will send no more, but the session isn't broken: writes and Shutdown are still
      // allowed.
      return ToError(Failure::kEndOfStream);
    case SSL_ERROR_SYSCALL:
      // After a fatal error OpenSSL permits no further calls on the connection, not even
      // SSL_shutdown. The flag turns later attempts into an end of stream.
      broken_ = true;
      return system_error == 0 ? ToError(Failure::kEndOfStream) : SystemError("tls", system_error);
    default:
      broken_ = true;
      if (const long verdict = SSL_get_verify_result(ssl_); verdict != X509_V_OK) {
        return Errorf("{}: {}", OpenSslError("tls"), X509_verify_cert_error_string(verdict));
      }
      return OpenSslError("tls");
  }
}

Result<Progress> TlsSession::Handshake() {
  return Attempt([&](size_t& /*bytes*/) { return SSL_do_handshake(ssl_); });
}

Result<Progress> TlsSession::Read(std::span<char> buffer) {
  return Attempt(
      [&](size_t& bytes) { return SSL_read_ex(ssl_, buffer.data(), buffer.size(), &bytes); });
}

Result<Progress> TlsSession::Write(std::string_view bytes) {
  return Attempt(
      [&](size_t& taken) { return SSL_write_ex(ssl_, bytes.data(), bytes.size(), &taken); });
}

void TlsSession::Shutdown() {
  const std::scoped_lock lock(mutex_);
  // SSL_shutdown must not be called during a handshake.
  if (!broken_ && SSL_is_init_finished(ssl_) == 1) {
    SSL_shutdown(ssl_);
    // Drops what a failed attempt queued, as nobody reads it.
    ERR_clear_error();
  }
}

}  // namespace ostrel::net
