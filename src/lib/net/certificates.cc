/*
 * Makes a certificate authority and a server certificate signed by it, and reads the validity
 * period of a certificate file. Issue builds, signs and writes both kinds; a Profile holds what
 * differs between them. Generate gives it a new authority, GenerateServer one read from disk whose
 * key and certificate are first checked against each other. CPtr owns the OpenSSL objects, and raw
 * pointers to them are borrowed.
 */
#include "lib/net/certificates.h"

#include <ctime>
#include <span>
#include <string_view>
#include <utility>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "lib/c_ptr.h"
#include "lib/fs/file.h"
#include "lib/net/openssl.h"

namespace ostrel::net {
namespace {

using Key = CPtr<EVP_PKEY, EVP_PKEY_free>;
using Certificate = CPtr<X509, X509_free>;
using Memory = CPtr<BIO, BIO_free>;

// The last three fields are in OpenSSL's configuration syntax, where "critical" tells a verifier
// to reject the certificate if it does not understand the extension. They are C strings because
// they go to OpenSSL as they are and must end in a NUL.
struct Profile {
  std::string_view role;  // As the messages name it.
  std::string_view name_suffix;
  const char* key_usage;
  const char* basic_constraints;
  const char* authority_key_id;
};

constexpr Profile kAuthority{"CA", " CA", "critical,keyCertSign", "critical,CA:TRUE",
                             "keyid:always"};
// By the issuer's name and serial number where the issuer has no key identifier, as an authority
// that a household made itself may not.
constexpr Profile kServer{"server", " Server", "critical,digitalSignature,keyEncipherment",
                          "critical,CA:FALSE", "keyid,issuer"};

// A certificate with the private key that belongs to it, which together can sign others.
struct Identity {
  Key key;
  Certificate certificate;
};

Result<> WritePem(const std::string& file, BIO* pem, mode_t mode, fs::Permissions permissions) {
  // Points into the memory of the BIO, which keeps ownership, so the BIO must live until the file
  // is written.
  BUF_MEM* content = nullptr;
  BIO_ctrl(pem, BIO_C_GET_BUF_MEM_PTR, 0, &content);
  const auto written = fs::ReplaceFile(file, {content->data, content->length}, mode, permissions);
  if (!written) {
    return Errorf("Failed to write {}: {}", file, written.error());
  }
  return {};
}

// Mode 0600 keeps the key from other users. No cipher is passed, so the key is stored without a
// passphrase; ReadKey depends on that, as it has none to offer.
Result<> WriteKey(const std::string& file, const Key& key) {
  const Memory pem(BIO_new(BIO_s_mem()));
  if (!pem || PEM_write_bio_PrivateKey_traditional(pem.get(), key.get(), nullptr, nullptr, 0,
                                                   nullptr, nullptr) != 1) {
    return OpenSslError("Failed to encode private key");
  }
  return WritePem(file, pem.get(), 0600, fs::Permissions::kReplace);
}

Result<> WriteCertificate(const std::string& file, const Certificate& certificate) {
  const Memory pem(BIO_new(BIO_s_mem()));
  if (!pem || PEM_write_bio_X509(pem.get(), certificate.get()) != 1) {
    return OpenSslError("Failed to encode certificate");
  }
  // A certificate is public, hence a mode that does not exclude other readers.
  return WritePem(file, pem.get(), 0666, fs::Permissions::kKeep);
}

// 128 random bits make a repeated number so unlikely that no counter has to be stored between
// runs.
bool SetSerialNumber(X509* certificate) {
  const CPtr<BIGNUM, BN_free> number(BN_new());
  return number && BN_rand(number.get(), 128, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
         BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(certificate)) != nullptr;
}

// Counted in days, since a 32-bit time_t ends before the certificate does.
bool SetTime(ASN1_TIME* field, std::chrono::system_clock::time_point time) {
  // Splits the time into whole days since 1970 and the seconds of the day: 2050-01-01 00:00:30 is
  // day 29220 and second 30. Rounding down keeps the seconds from being negative, even before
  // 1970.
  const auto day = std::chrono::floor<std::chrono::days>(time);
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time - day);
  return ASN1_TIME_adj(field, 0, static_cast<int>(day.time_since_epoch().count()),
                       static_cast<int>(seconds.count())) != nullptr;
}

// The first -1 makes OpenSSL measure the text up to its NUL, the second appends the entry after
// those already there.
bool AddToSubject(X509* certificate, int nid, const std::string& text) {
  return X509_NAME_add_entry_by_NID(X509_get_subject_name(certificate), nid, MBSTRING_UTF8,
                                    reinterpret_cast<const unsigned char*>(text.c_str()), -1, -1,
                                    0) == 1;
}

bool AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context{};
  // The context supplies the certificates that some values are computed from: "hash" needs the
  // subject's public key, and "keyid" the issuer's key identifier.
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  const CPtr<X509_EXTENSION, X509_EXTENSION_free> extension(
      X509V3_EXT_nconf_nid(nullptr, &context, nid, value));
  // Adds a copy, so the extension made above is still freed here.
  return extension && X509_add_ext(certificate, extension.get(), -1) == 1;
}

bool AddHosts(X509* certificate, std::span<const std::string> hosts) {
  const CPtr<GENERAL_NAMES, GENERAL_NAMES_free> names(GENERAL_NAMES_new());
  for (const std::string& host : hosts) {
    const CPtr<ASN1_OCTET_STRING, ASN1_OCTET_STRING_free> ip(a2i_IPADDRESS(host.c_str()));
    GENERAL_NAME* name =
        a2i_GENERAL_NAME(nullptr, nullptr, nullptr, ip ? GEN_IPADD : GEN_DNS, host.c_str(), 0);
    // A successful push hands the name over to the list. If it fails, the name still belongs to
    // this function and is freed below; freeing null does nothing.
    if (name == nullptr || sk_GENERAL_NAME_push(names.get(), name) <= 0) {
      GENERAL_NAME_free(name);
      return false;
    }
  }
  // Without hosts the extension is left out instead of being written empty.
  return hosts.empty() ||
         X509_add1_ext_i2d(certificate, NID_subject_alt_name, names.get(), 0, 0) == 1;
}

// Makes a key and its certificate and writes both. Without an authority it signs itself.
Result<Identity> Issue(const CertGenerator& settings, const Profile& profile,
                       const Identity* authority, const std::string& key_file,
                       const std::string& cert_file) {
  // Either pointer may be null if OpenSSL fails, so both are checked before use.
  Identity identity{Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")),
                    Certificate(X509_new())};
  if (!identity.key || !identity.certificate) {
    return OpenSslError(fmt::format("Failed to generate private {} key", profile.role));
  }

  X509* subject = identity.certificate.get();
  if (!SetSerialNumber(subject)) {
    return OpenSslError("Failed to generate serial number");
  }
  // Without an authority the signer is the identity being built, so subject and issuer below are
  // the same object.
  const Identity& signer = authority != nullptr ? *authority : identity;
  X509* issuer = signer.certificate.get();
  // The chain stops at the first step that fails, and its order matters. The subject's name is set
  // before the issuer's, which for a self-signed certificate is copied from it. The public key
  // precedes the key identifier hashed from it, and that one precedes the authority's identifier,
  // which a self-signed certificate takes from itself. The signature covers everything before it
  // and must come last. Hosts go into the server's certificate but not the authority's.
  const bool complete =
      X509_set_version(subject, X509_VERSION_3) == 1 &&
      X509_set_pubkey(subject, identity.key.get()) == 1 &&
      AddToSubject(subject, NID_organizationName, settings.organization) &&
      AddToSubject(subject, NID_commonName,
                   settings.organization + std::string(profile.name_suffix)) &&
      X509_set_issuer_name(subject, X509_get_subject_name(issuer)) == 1 &&
      SetTime(X509_getm_notBefore(subject), settings.not_before) &&
      SetTime(X509_getm_notAfter(subject), settings.not_after) &&
      AddExtension(subject, issuer, NID_key_usage, profile.key_usage) &&
      AddExtension(subject, issuer, NID_ext_key_usage, "serverAuth") &&
      AddExtension(subject, issuer, NID_basic_constraints, profile.basic_constraints) &&
      AddExtension(subject, issuer, NID_subject_key_identifier, "hash") &&
      AddExtension(subject, issuer, NID_authority_key_identifier, profile.authority_key_id) &&
      (authority == nullptr || AddHosts(subject, settings.hosts)) &&
      X509_sign(subject, signer.key.get(), EVP_sha256()) > 0;
  if (!complete) {
    return OpenSslError(fmt::format("Failed to create {} certificate", profile.role));
  }
  // Only once both are made, so that a failure leaves no key without its certificate.
  RETURN_IF_ERROR(WriteKey(key_file, identity.key));
  RETURN_IF_ERROR(WriteCertificate(cert_file, identity.certificate));
  return identity;
}

// Puts the kind of file and its name into the error, so that callers can pass it on unchanged.
Result<std::string> ReadPem(std::string_view what, const std::string& file) {
  auto pem = fs::ReadRegularFile(file);
  if (!pem) {
    return Errorf("Failed to read {} {}: {}", what, file, pem.error());
  }
  return pem;
}

Result<Certificate> ReadCertificate(std::string_view what, const std::string& file) {
  ASSIGN_OR_RETURN(const std::string pem, ReadPem(what, file));
  // The BIO reads from the string without copying it, so the string has to outlive it.
  const Memory memory(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  // Takes the first certificate in the file and ignores those that follow, as in a file that holds
  // a chain.
  Certificate certificate(memory ? PEM_read_bio_X509(memory.get(), nullptr, nullptr, nullptr)
                                 : nullptr);
  if (!certificate) {
    return OpenSslError(fmt::format("Failed to read {} {}", what, file));
  }
  return certificate;
}

Result<Key> ReadKey(std::string_view what, const std::string& file) {
  ASSIGN_OR_RETURN(const std::string pem, ReadPem(what, file));
  const Memory memory(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  // No callback and no passphrase: an encrypted key fails instead of asking on the terminal.
  Key key(memory ? PEM_read_bio_PrivateKey(memory.get(), nullptr, nullptr, const_cast<char*>(""))
                 : nullptr);
  if (!key) {
    return OpenSslError(fmt::format("Failed to read {} {}", what, file));
  }
  return key;
}

// Without time_t, which ends in 2038 where it has 32 bits.
Result<std::chrono::system_clock::time_point> ToTimePoint(const ASN1_TIME* time) {
  std::tm fields{};
  // Null is refused here because OpenSSL would take it to mean the current time.
  if (time == nullptr || ASN1_TIME_to_tm(time, &fields) != 1) {
    return OpenSslError("Invalid validity period");
  }
  using namespace std::chrono;
  // The fields count years from 1900 and months from zero: 150, 0 and 1 stand for 2050-01-01.
  const sys_days day = year(fields.tm_year + 1900) / (fields.tm_mon + 1) / fields.tm_mday;
  return day + hours(fields.tm_hour) + minutes(fields.tm_min) + seconds(fields.tm_sec);
}

}  // namespace

// Every call makes a new authority with a new key, so clients that trusted the previous one need
// the new CA certificate. The server's certificate is issued second because the authority signs
// it.
Result<> CertGenerator::Generate() const {
  ASSIGN_OR_RETURN(const Identity authority,
                   Issue(*this, kAuthority, nullptr, ca_key_file, ca_cert_file));
  RETURN_IF_ERROR(Issue(*this, kServer, &authority, server_key_file, server_cert_file));
  return {};
}

// Renews the server's key and certificate under the authority on disk, whose files are only read,
// so clients that trust it need no change.
Result<> CertGenerator::GenerateServer() const {
  Identity authority;
  ASSIGN_OR_RETURN(authority.certificate, ReadCertificate("CA certificate", ca_cert_file));
  ASSIGN_OR_RETURN(authority.key, ReadKey("CA key", ca_key_file));
  // Signing with a foreign key would succeed, but no client could verify the result against the CA
  // certificate.
  if (X509_check_private_key(authority.certificate.get(), authority.key.get()) != 1) {
    // The message below is not built from OpenSSL's error queue, so the entry left by the mismatch
    // is dropped before it can turn up in a later, unrelated error.
    ERR_clear_error();
    return Errorf("CA key {} does not belong to CA certificate {}", ca_key_file, ca_cert_file);
  }
  RETURN_IF_ERROR(Issue(*this, kServer, &authority, server_key_file, server_cert_file));
  return {};
}

// Reports the period without comparing it with the current time. Of a file with several
// certificates it describes the first.
Result<Validity> ReadValidity(const std::string& cert_file) {
  ASSIGN_OR_RETURN(const Certificate certificate, ReadCertificate("certificate", cert_file));
  Validity validity;
  // The time belongs to the certificate and is converted while that is still alive.
  ASSIGN_OR_RETURN(validity.not_before, ToTimePoint(X509_get0_notBefore(certificate.get())));
  ASSIGN_OR_RETURN(validity.not_after, ToTimePoint(X509_get0_notAfter(certificate.get())));
  return validity;
}

}  // namespace ostrel::net
