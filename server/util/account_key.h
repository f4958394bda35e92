// The key accounts are stored and looked up by: HMAC-SHA-256 of the account identifier with a
// server secret. The identifier is all it takes to log in, so it is never kept as it is.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace xxs {

class AccountKey {
 public:
  static constexpr std::size_t kSecretBytes = 32;

  // A secret of this process only (tests, and games that store nothing).
  static AccountKey random();
  // Reads the secret from `path`; when `create` and the file is missing, makes one (owner-only).
  // Throws std::runtime_error when the file is missing (and not to be made), unreadable or not a
  // secret of the right size. The secret itself never appears in an error.
  static AccountKey load(const std::string& path, bool create);

  // 64 lower-case hexadecimal characters.
  std::string of(std::string_view identifier) const;

 private:
  AccountKey() = default;  // no key without a secret
  friend void share_account_key(const std::string& from, const std::string& to);
  std::array<unsigned char, kSecretBytes> secret_{};
};

// Copies the secret at `from` to `to` (owner-only) unless `to` exists or `from` does not.
// Throws std::runtime_error when the copy cannot be written.
void share_account_key(const std::string& from, const std::string& to);

// Where the secret of the database at `db_path` lives: beside it.
std::string account_key_path(const std::string& db_path);

}  // namespace xxs
