#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "lib/result.h"
#include "rtcfg/nullable.h"

namespace ostrel::rtcfg {

// A set of the ways into the service.
using Endpoint = std::int64_t;
inline constexpr Endpoint kEndpointKelo = 1;
inline constexpr Endpoint kEndpointMQTT = 2;

// A set of kinds of access. The single bits have no defined meaning.
using PermKind = std::int64_t;
inline constexpr PermKind kNoKind = 0;
inline constexpr PermKind kAllKinds = 7;

struct Permission {
  std::string identifier;
  std::string description;
  Endpoint endpoint = 0;
  PermKind kind = kNoKind;
  std::string pv_filter;  // A shell-style pattern for the paths covered; empty for all.

  bool Covers(Endpoint endpoints) const { return (endpoint & endpoints) == endpoints; }
};

// Whether a login can compare passwords with `hash`: a whole bcrypt hash, as bcrypt itself gives.
// bcrypt would also take a hash of another form, such as a salt alone or a hash with more behind
// it, and make of it one that no password gives.
Result<> CheckHash(std::string_view hash);

// Whether the password gives the bcrypt hash. Refuses at once a hash that CheckHash refuses, and a
// password that bcrypt would cut short.
bool PasswordMatches(std::string_view password, const std::string& hash);

using PasswordCheck = std::function<bool(std::string_view password, const std::string& hash)>;

// A bcrypt hash of the cost that SetPassword uses, of no user's password. A login that is refused
// before its password is looked at is compared with it all the same, so that the time of the
// refusal does not tell whether the name may log in.
const std::string& StandInHash();

struct User {
  std::string identifier;
  bool active = false;
  std::string description;
  std::string password;  // As typed into the file; empty once that is loaded.
  std::string encrypted_password;
  Table<Permission> permissions;

  // Stores the bcrypt hash and empties `password`. A text of more than 72 bytes, or with a NUL,
  // cannot be hashed and changes nothing.
  Result<> SetPassword(const std::string& clear_text);

  bool HasPassword(std::string_view clear_text) const;

  void AddPermission(Permission permission);

  // Whether the user is active and has a permission for these endpoints.
  bool MayLogIn(Endpoint endpoints) const;

  // Whether one permission covers the endpoints, the kinds and the path.
  bool Authorized(Endpoint endpoints, PermKind kinds, std::string_view path) const;
};

}  // namespace ostrel::rtcfg
