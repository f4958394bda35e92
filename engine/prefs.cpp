/*
 * Holds float and text settings in two maps and stores them as one tab-separated text file in the
 * data directory. The constructor tries for the directory's lock before it loads, because a client
 * refused the lock is read-only and must not repair or replace the file. Setters and deletes touch
 * only the maps; save() swaps in a complete new file. A damaged file is read as far as possible,
 * copied aside and rewritten, while an unreadable or oversized one is moved away whole.
 */
#include "engine/prefs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>

namespace eng {

namespace {

// load() compares this with the whole first line. Changing it makes existing files count as
// damaged, though their entries are still read.
constexpr std::string_view kHeader = "xiuxian-prefs 1";
// Far above any real store; keeps a stray huge file from eating memory at start-up.
constexpr size_t kMaxFileSize = 64u << 20;

// Tabs split fields and newlines end records, so neither may appear raw in a key or text; the
// backslash is escaped too, so that unescape() can tell a real one from an escape.
void escape_into(std::string& out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
}

bool unescape(std::string_view s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == s.size()) return false;
    switch (s[i]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        return false;
    }
  }
  return true;
}

std::string errno_text(int e) {
  return std::generic_category().message(e);
}

// Writes all of data or fails with errno set.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Resolution is one second, so two files can get the same stamp; the callers add a number when the
// name is taken.
std::string timestamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

}  // namespace

Prefs::Prefs(std::filesystem::path data_dir, Warning warn)
    : dir_(std::move(data_dir)), file_(dir_ / kFileName), warn_(std::move(warn)) {
  lock();
  load();
}

// Does not save: changes made since the last save() are lost here.
Prefs::~Prefs() {
  if (lock_fd_ >= 0) ::close(lock_fd_);  // releases the lock
}

void Prefs::lock() {
  std::error_code ec;
  if (!std::filesystem::exists(dir_, ec)) {
    std::filesystem::create_directories(dir_, ec);
    if (!ec) ::chmod(dir_.c_str(), 0700);  // the store may hold account identifiers
  }
  // The lock sits on a file of its own because save() replaces the settings file by rename, which
  // would leave a lock on the old, unlinked one.
  const std::filesystem::path lock_file = dir_ / "prefs.lock";
  lock_fd_ = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock_fd_ < 0) return;  // an unwritable place: saving will say what is wrong
  // LOCK_NB refuses at once rather than making start-up wait for the other client. The kernel
  // drops the lock when its holder exits, even by a crash, so a left-over prefs.lock blocks
  // nobody.
  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) == 0) {
    remove_stale_temps();
    return;
  }
  const int e = errno;
  ::close(lock_fd_);
  lock_fd_ = -1;
  if (e == EWOULDBLOCK) {
    read_only_ = true;
    warn("another client is using " + dir_.string() + "; this one will not save its settings");
  }
}

void Prefs::remove_stale_temps() {
  // Only the lock's holder writes temp files, so any there now were left by a crash.
  std::error_code ec;
  // Must match the temp names made in save(), or the remains of crashed writes pile up.
  const std::string prefix = std::string(kFileName) + ".tmp";
  for (auto it = std::filesystem::directory_iterator(dir_, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(prefix) && it->is_regular_file(ec)) ::unlink(it->path().c_str());
  }
}

void Prefs::warn(const std::string& text) const {
  if (warn_) {
    warn_(text);
    return;
  }
  std::string line = "[warning] " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

bool Prefs::has_key(std::string_view key) const {
  return floats_.find(key) != floats_.end() || texts_.find(key) != texts_.end();
}

float Prefs::get_float(std::string_view key, float def) const {
  auto it = floats_.find(key);
  return it == floats_.end() ? def : it->second;
}

std::string Prefs::get_string(std::string_view key, std::string_view def) const {
  auto it = texts_.find(key);
  return it == texts_.end() ? std::string(def) : it->second;
}

void Prefs::set_float(std::string_view key, float value) {
  // save() writes texts after floats and load() lets the later line win, so a text left under this
  // key would hide the new float after a restart.
  if (auto it = texts_.find(key); it != texts_.end()) texts_.erase(it);
  floats_.insert_or_assign(std::string(key), value);
}

void Prefs::set_string(std::string_view key, std::string_view value) {
  if (auto it = floats_.find(key); it != floats_.end()) floats_.erase(it);
  texts_.insert_or_assign(std::string(key), std::string(value));
}

void Prefs::delete_key(std::string_view key) {
  if (auto it = floats_.find(key); it != floats_.end()) floats_.erase(it);
  if (auto it = texts_.find(key); it != texts_.end()) texts_.erase(it);
}

void Prefs::delete_all() {
  floats_.clear();
  texts_.clear();
}

void Prefs::load() {
  int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return;  // first run
    set_aside("cannot read " + file_.string() + ": " + errno_text(errno));
    return;
  }
  std::string data;
  char buf[65536];
  bool failed = false;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failed = true;
      break;
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
    // Tested after each chunk, so at most 65536 bytes beyond the limit are read.
    if (data.size() > kMaxFileSize) {
      ::close(fd);
      set_aside(file_.string() + " is too large to be a settings file");
      return;
    }
  }
  int read_errno = errno;
  ::close(fd);
  if (failed) {
    set_aside("cannot read " + file_.string() + ": " + errno_text(read_errno));
    return;
  }

  std::map<std::string, float, std::less<>> floats;
  std::map<std::string, std::string, std::less<>> texts;
  std::string_view rest = data;
  size_t line_no = 0, dropped = 0;
  std::string first_problem;
  std::string key, value;
  auto bad = [&](const std::string& why) {
    if (dropped++ == 0) first_problem = "line " + std::to_string(line_no) + ": " + why;
  };
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    ++line_no;
    if (nl == std::string_view::npos) {
      // Possibly cut short: a shortened account identifier would name another account.
      bad("cut off");
      break;
    }
    std::string_view line = rest.substr(0, nl);
    rest.remove_prefix(nl + 1);
    if (line_no == 1) {
      if (line == kHeader) continue;
      bad("not a settings file of this version");
      // An entry in the header's place is still read.
      if (!line.starts_with("f\t") && !line.starts_with("s\t")) continue;
    }
    // For f, tab, volume, tab, 0.5 the tabs are at 1 and 8, so the key is substr(2, 6) and the
    // value starts at 9. Escaped keys hold no raw tab, so the first two tabs are the separators.
    size_t t1 = line.find('\t');
    size_t t2 = t1 == std::string_view::npos ? t1 : line.find('\t', t1 + 1);
    if (t2 == std::string_view::npos || t1 != 1 || !unescape(line.substr(2, t2 - 2), key) ||
        key.empty()) {
      bad("malformed line");
      continue;
    }
    std::string_view v = line.substr(t2 + 1);
    if (line[0] == 'f') {
      float f = 0;
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), f);
      // The whole value must be a finite number: "0.5x" stops early and "inf" parses, yet both are
      // refused.
      if (ec != std::errc() || p != v.data() + v.size() || !std::isfinite(f)) {
        bad("not a number: " + std::string(v));
        continue;
      }
      // For a key listed twice the last good line wins, whatever its type.
      texts.erase(key);
      floats.insert_or_assign(key, f);
    } else if (line[0] == 's') {
      if (!unescape(v, value)) {
        bad("bad escape in text");
        continue;
      }
      floats.erase(key);
      texts.insert_or_assign(key, value);
    } else {
      bad("unknown entry type");
    }
  }
  if (line_no == 0) bad("empty file");
  // Must come before keep_copy_aside(), whose save() writes these maps back.
  floats_ = std::move(floats);
  texts_ = std::move(texts);
  if (dropped == 0) return;
  keep_copy_aside(data, file_.string() + ": " + std::to_string(dropped) + " damaged line" +
                            (dropped == 1 ? "" : "s") + " dropped (" + first_problem + ")");
}

void Prefs::keep_copy_aside(std::string_view data, const std::string& why) {
  std::string base = file_.string() + ".bad-" + timestamp();
  std::string target = base;
  for (int i = 1; std::filesystem::exists(target) && i < 1000; ++i)
    target = base + "-" + std::to_string(i);
  // O_EXCL settles the name: if another file took it after the check above, or all the numbers are
  // used up, the open fails instead of overwriting.
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  const bool kept = fd >= 0 && write_all(fd, data);
  if (fd >= 0) ::close(fd);
  // The readable part replaces the damaged file at once, so the damage is not met again.
  const bool rewritten = !read_only_ && save();
  warn(why + "; " + (kept ? "the file as it was is kept as " + target : "no copy could be kept") +
       (rewritten ? "" : "; the file itself is left as it is"));
}

// Moves the file instead of copying it, since its contents could not be taken in; rename needs
// access to the directory, not to the file.
void Prefs::set_aside(const std::string& why) {
  floats_.clear();
  texts_.clear();
  if (read_only_) {  // the file is the other client's to deal with
    warn(why + "; started with empty settings");
    return;
  }
  std::string base = file_.string() + ".bad-" + timestamp();
  std::string target = base;
  for (int i = 1; std::filesystem::exists(target) && i < 1000; ++i)
    target = base + "-" + std::to_string(i);
  if (::rename(file_.c_str(), target.c_str()) == 0)
    warn(why + "; kept it as " + target + " and started with empty settings");
  else
    warn(why + "; could not move it aside (" + errno_text(errno) +
         ") and started with empty settings");
}

// The new contents go to a temp file that is then renamed over the old one, so a reader meets
// either the old file or the new one whole. Returns false without a warning when read-only, as
// lock() has already given it.
bool Prefs::save() {
  if (read_only_) return false;
  std::string out(kHeader);
  out += '\n';
  for (auto& [k, v] : floats_) {
    out += "f\t";
    escape_into(out, k);
    out += '\t';
    char buf[32];
    // to_chars gives the shortest digits that read back as the same float, in any locale. Infinity
    // and NaN are stored as 0, because load() would drop such a line as damaged.
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, std::isfinite(v) ? v : 0.0f);
    out.append(buf, ec == std::errc() ? p : buf);
    out += '\n';
  }
  for (auto& [k, v] : texts_) {
    out += "s\t";
    escape_into(out, k);
    out += '\t';
    escape_into(out, v);
    out += '\n';
  }

  std::error_code ec;
  if (!std::filesystem::exists(dir_, ec)) {
    std::filesystem::create_directories(dir_, ec);
    if (ec) {
      warn("cannot create " + dir_.string() + ": " + ec.message());
      return false;
    }
    ::chmod(dir_.c_str(), 0700);  // the store may hold account identifiers
  }

  // A name of its own: two writers never share a temp file.
  std::string tmp_name = file_.string() + ".tmp-XXXXXX";
  std::filesystem::path tmp;
  auto fail = [&](const char* what, int e) {
    warn(std::string("cannot save settings (") + what + " " + tmp.string() + "): " + errno_text(e));
    if (!tmp.empty()) ::unlink(tmp.c_str());
    return false;
  };
  // mkostemp creates the file exclusively with mode 0600.
  int fd = ::mkostemp(tmp_name.data(), O_CLOEXEC);
  // No temp file exists yet, so this path leaves out the unlink that fail() would do.
  if (fd < 0) {
    tmp = tmp_name;
    const int e = errno;
    warn("cannot save settings (create " + tmp.string() + "): " + errno_text(e));
    return false;
  }
  tmp = tmp_name;
  // The data must be on disk before the rename; otherwise a power loss could leave the real name
  // on an incomplete file.
  if (::fchmod(fd, 0600) != 0 || !write_all(fd, out) || ::fsync(fd) != 0) {
    int e = errno;
    ::close(fd);
    return fail("write", e);
  }
  if (::close(fd) != 0) return fail("close", errno);
  if (::rename(tmp.c_str(), file_.c_str()) != 0) return fail("rename", errno);
  // Make the rename itself durable.
  int dfd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Best effort: the new file is already in place, so a failure here does not change the result.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace eng
