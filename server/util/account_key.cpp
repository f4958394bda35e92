/*
 * Keeps a 32-byte secret in a file and turns identifiers into hexadecimal HMACs under it. With
 * create set, load first tries to make the file and falls through to reading when the file is
 * already there, so both paths end in a key filled from one source. Trouble with a file goes
 * through fail, which throws, so a half-read key never reaches a caller. share_account_key reads
 * through load as well, and so copies only a secret that has passed the same checks.
 */
#include "util/account_key.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "util/random.h"
#include "util/text.h"

namespace xxs {

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& what) {
  throw std::runtime_error("account key file " + path + ": " + what);
}

// Closes the descriptor on every way out of a scope, including the throw in fail. Copying is
// deleted because two owners would close the same number twice. A failed open (-1) may be held and
// is not closed.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// write may take fewer bytes than asked: if 20 of 32 go out, the loop goes on at p + 20 with 12
// left. A result of 0 counts as failure, so the loop cannot spin, and the caller reads the reason
// from errno.
bool write_all(int fd, const unsigned char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

AccountKey AccountKey::random() {
  AccountKey k;
  secure_random_bytes(k.secret_.data(), k.secret_.size());
  return k;
}

AccountKey AccountKey::load(const std::string& path, bool create) {
  AccountKey k;
  if (create) {
    // A folder made for it is owner-only too (PostgreSQL's default lives in the data folder).
    std::filesystem::path at;
    // Grows the folder one part at a time: "/a/b/key" tries "/", "/a" and "/a/b". Parts that exist
    // answer EEXIST and are passed over; a bare file name has no parent, so nothing is made.
    for (const auto& part : std::filesystem::path(path).parent_path()) {
      at /= part;
      if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST)
        fail(path, std::string("cannot create its folder: ") + std::strerror(errno));
    }
    // O_EXCL: never overwrite a secret that appeared meanwhile; fsync so that a crash cannot
    // leave accounts keyed by a secret that was never written.
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() >= 0) {
      k = random();
      if (!write_all(fd.get(), k.secret_.data(), k.secret_.size()) || ::fsync(fd.get()) != 0) {
        // The reason is copied first because unlink may change errno. The partial file is then
        // removed, since a later load would refuse its size.
        const std::string why = std::strerror(errno);
        ::unlink(path.c_str());
        fail(path, "cannot write: " + why);
      }
      return k;
    }
    // EEXIST means the file was there already, so its secret is read below instead of a new one
    // being used.
    if (errno != EEXIST) fail(path, std::string("cannot create: ") + std::strerror(errno));
  }
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) {
    if (errno == ENOENT)
      fail(path, "missing; without it no stored account can log in (restore it from a backup)");
    fail(path, std::string("cannot open: ") + std::strerror(errno));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) fail(path, std::string("cannot read: ") + std::strerror(errno));
  // Checked before reading, so a file of 31 or 33 bytes is refused rather than padded or cut.
  if (!S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(kSecretBytes))
    fail(path, "not a key of " + std::to_string(kSecretBytes) + " bytes");
  // A copy restored with a looser mode is tightened: the secret is as good as the identifiers.
  if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0600) != 0)
    fail(path, std::string("cannot make it owner-only: ") + std::strerror(errno));
  std::size_t got = 0;
  while (got < kSecretBytes) {
    const ssize_t r = ::read(fd.get(), k.secret_.data() + got, kSecretBytes - got);
    if (r < 0 && errno == EINTR) continue;
    // Zero here means the file ended before 32 bytes, although fstat had reported the full size.
    if (r <= 0) fail(path, "cannot read");
    got += static_cast<std::size_t>(r);
  }
  return k;
}

std::string AccountKey::of(std::string_view identifier) const {
  // The buffer fits the largest digest; SHA-256 sets len to 32, which to_hex turns into 64
  // characters.
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()),
           reinterpret_cast<const unsigned char*>(identifier.data()), identifier.size(), mac,
           &len) == nullptr)
    throw std::runtime_error("HMAC-SHA-256 failed");
  return to_hex(mac, len);
}

void share_account_key(const std::string& from, const std::string& to) {
  if (from == to || ::access(from.c_str(), F_OK) != 0 || ::access(to.c_str(), F_OK) == 0) return;
  const AccountKey k = AccountKey::load(from, false);
  // O_EXCL covers the gap after the access checks: if the target appears in between, this throws
  // and does not overwrite it.
  Fd fd(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0) fail(to, std::string("cannot create: ") + std::strerror(errno));
  if (!write_all(fd.get(), k.secret_.data(), k.secret_.size()) || ::fsync(fd.get()) != 0)
    fail(to, std::string("cannot write: ") + std::strerror(errno));
}

std::string account_key_path(const std::string& db_path) {
  return db_path + ".key";
}

}  // namespace xxs
