#include "rtcfg/user.h"

#include <crypt.h>

#include <algorithm>
#include <array>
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

// `setting` is a new salt, or a hash to reproduce.
Result<std::string> Bcrypt(const std::string& password, const std::string& setting) {
  // The library would silently ignore the rest of such a password, and take weaker schemes too.
  if (password.size() > kMaxPasswordSize) {
    return Error("bcrypt: password length exceeds 72 bytes");
  }
  if (password.find('\0') != std::string::npos) {
    return Error("bcrypt: password contains a NUL character");
  }
  if (!setting.starts_with("$2")) {
    return Error("bcrypt: not a bcrypt hash");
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

}  // namespace

bool PasswordMatches(std::string_view password, const std::string& hash) {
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
