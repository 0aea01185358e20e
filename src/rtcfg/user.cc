#include "rtcfg/user.h"

#include <crypt.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <memory>
#include <tuple>
#include <utility>

#include "lib/text/glob.h"
#include "rtcfg/log.h"

namespace ostrel::rtcfg {
namespace {

// The lowest cost, since every request is checked anew on a slow processor.
constexpr unsigned long kBcryptCost = 4;
constexpr size_t kMaxPasswordSize = 72;

// "$2a$", its kin "$2b$", "$2x$" and "$2y$", two digits of cost, then 22 characters of salt and 31
// of checksum in this alphabet. The last character of each carries fewer bits than the others,
// which leaves only every 16th or every 4th character possible there.
constexpr std::string_view kHashAlphabet =
    "./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kHashVariants = "abxy";
constexpr size_t kHashSize = 60;
constexpr size_t kSaltEnd = 29;
constexpr int kMinCost = 4;
constexpr int kMaxCost = 31;

// `setting` is a new salt, or a hash to reproduce.
Result<std::string> Bcrypt(const std::string& password, const std::string& setting) {
  // The library would silently ignore the rest of such a password.
  if (password.size() > kMaxPasswordSize) {
    return Error("bcrypt: password length exceeds 72 bytes");
  }
  if (password.find('\0') != std::string::npos) {
    return Error("bcrypt: password contains a NUL character");
  }
  const auto scratch = std::make_unique<crypt_data>();
  const char* hash = crypt_rn(password.c_str(), setting.c_str(), scratch.get(), sizeof(crypt_data));
  if (hash == nullptr) {
    return SystemError("bcrypt", errno);
  }
  return std::string(hash);
}

// Takes the same time wherever the texts differ.
bool EqualSecrets(std::string_view a, std::string_view b) {
  int difference = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    difference |= a[i] ^ b[i];
  }
  return difference == 0;
}

bool FilterMatches(const std::string& filter, std::string_view path) {
  const auto matches = text::MatchGlob(filter, path);
  if (!matches) {
    kLog.Warning("Invalid PV filter in security configuration: {}", filter);
  }
  return matches.value_or(false);
}

// The place of `c` in kHashAlphabet, or -1.
int HashDigit(char c) {
  const size_t at = kHashAlphabet.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

Result<> CheckHash(std::string_view hash) {
  if (hash.empty()) {
    return Error("bcrypt: empty hash");
  }
  const auto digit = [&](size_t at) { return hash[at] - '0'; };
  const bool framed = hash.size() == kHashSize && hash.starts_with("$2") &&
                      kHashVariants.find(hash[2]) != std::string_view::npos && hash[3] == '$' &&
                      std::isdigit(static_cast<unsigned char>(hash[4])) != 0 &&
                      std::isdigit(static_cast<unsigned char>(hash[5])) != 0 && hash[6] == '$';
  if (!framed || !std::ranges::all_of(hash.substr(7), [](char c) { return HashDigit(c) >= 0; }) ||
      HashDigit(hash[kSaltEnd - 1]) % 16 != 0 || HashDigit(hash.back()) % 4 != 0) {
    return Error("bcrypt: not a bcrypt hash");
  }
  if (const int cost = digit(4) * 10 + digit(5); cost < kMinCost || cost > kMaxCost) {
    return Errorf("bcrypt: cost {} is not from {} to {}", cost, kMinCost, kMaxCost);
  }
  return {};
}

bool PasswordMatches(std::string_view password, const std::string& hash) {
  if (!CheckHash(hash)) {
    return false;
  }
  const auto computed = Bcrypt(std::string(password), hash);
  return computed && EqualSecrets(*computed, hash);
}

const std::string& StandInHash() {
  static const std::string hash = [] {
    User nobody;
    std::ignore = nobody.SetPassword("");
    return nobody.encrypted_password;
  }();
  return hash;
}

Result<> User::SetPassword(const std::string& clear_text) {
  std::array<char, CRYPT_GENSALT_OUTPUT_SIZE> salt{};
  if (crypt_gensalt_rn("$2a$", kBcryptCost, nullptr, 0, salt.data(), salt.size()) == nullptr) {
    return SystemError("bcrypt", errno);
  }
  ASSIGN_OR_RETURN(encrypted_password, Bcrypt(clear_text, salt.data()));
  password.clear();
  return {};
}

bool User::HasPassword(std::string_view clear_text) const {
  return PasswordMatches(clear_text, encrypted_password);
}

void User::AddPermission(Permission permission) {
  Permission& entry = permissions[permission.identifier];
  entry = std::move(permission);
}

bool User::MayLogIn(Endpoint endpoints) const {
  return active && std::ranges::any_of(permissions, [&](const auto& entry) {
           return entry.second.Covers(endpoints);
         });
}

bool User::Authorized(Endpoint endpoints, PermKind kinds, std::string_view path) const {
  return std::ranges::any_of(permissions, [&](const auto& entry) {
    const Permission& permission = entry.second;
    return permission.Covers(endpoints) && (permission.kind & kinds) == kinds &&
           (permission.pv_filter.empty() || FilterMatches(permission.pv_filter, path));
  });
}

}  // namespace ostrel::rtcfg
