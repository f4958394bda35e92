#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace eng {

// The persistent key-value store: floats and texts by key, written only by save().
//
// One file, prefs.txt in the data directory, in a line format:
//   xiuxian-prefs 1          first line, the format and its version
//   f<TAB>key<TAB>0.75       a float (shortest text that reads back to the same float)
//   s<TAB>key<TAB>text       a text
// Keys and texts escape backslash, tab, line feed and carriage return as \\ \t \n \r; nothing
// else is escaped, so the file stays readable and UTF-8 passes through untouched.
//
// save() writes a temporary file of its own beside it (prefs.txt.tmp-XXXXXX, mode 0600), syncs
// it to disk and renames it over the old file, so a crash at any point leaves either the old or
// the new file, never a mix.
//
// One client at a time owns a data directory: the store takes an advisory lock on
// <data_dir>/prefs.lock for its lifetime. A second store on the same directory (another client)
// reads the settings but never writes them (read_only(), and a warning says so), so two clients
// cannot overwrite each other's store. Temporary files left by a crash are removed by the owner.
//
// A damaged line costs that line only: the loader keeps every line it can read, drops the
// others (and a last line without its line feed, which may be cut short), keeps the file as it
// was under prefs.txt.bad-<timestamp> for a bug report, and writes the readable part back. A file
// that cannot be read at all is renamed aside the same way and the store starts empty.
class Prefs {
 public:
  using Warning = std::function<void(const std::string&)>;

  static constexpr std::string_view kFileName = "prefs.txt";

  // Loads <data_dir>/prefs.txt if present. Problems go to warn (stderr when none is given).
  explicit Prefs(std::filesystem::path data_dir, Warning warn = {});
  ~Prefs();
  Prefs(const Prefs&) = delete;
  Prefs& operator=(const Prefs&) = delete;

  bool has_key(std::string_view key) const;
  float get_float(std::string_view key, float def = 0) const;
  std::string get_string(std::string_view key, std::string_view def = {}) const;
  // A key holds one value: setting a float replaces a text of the same key and back.
  void set_float(std::string_view key, float value);
  void set_string(std::string_view key, std::string_view value);
  void delete_key(std::string_view key);
  void delete_all();

  // Writes the store to disk. False (and a warning) when it could not; the old file stays.
  // A read-only store writes nothing and returns false quietly.
  bool save();
  // Another client holds the data directory: this store never writes.
  bool read_only() const { return read_only_; }

  const std::map<std::string, float, std::less<>>& floats() const { return floats_; }
  const std::map<std::string, std::string, std::less<>>& texts() const { return texts_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  void lock();
  void load();
  void set_aside(const std::string& why);
  void keep_copy_aside(std::string_view data, const std::string& why);
  void remove_stale_temps();
  void warn(const std::string& text) const;

  std::filesystem::path dir_;
  std::filesystem::path file_;
  Warning warn_;
  int lock_fd_ = -1;
  bool read_only_ = false;
  std::map<std::string, float, std::less<>> floats_;
  std::map<std::string, std::string, std::less<>> texts_;
};

}  // namespace eng
