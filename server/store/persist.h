// The writer thread: takes batches of player snapshots from the game thread and commits each
// batch in one transaction, so the game thread never waits on the disk.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "game/player.h"
#include "store/store.h"

namespace xxs {

class PersistWorker {
 public:
  // Called on the writer thread after each successful commit with the number of batches
  // submitted that the commit made durable (a failed batch is held over to a later commit).
  using OnCommit = std::function<void(std::uint64_t batches)>;

  // Called on the writer thread after each commit attempt: the players written, the time it
  // took, and whether it committed (the operator's metrics).
  using OnSave = std::function<void(std::size_t players, double seconds, bool ok)>;
  // Called on the writer thread when a backup is done: empty, or why it failed.
  using OnBackup = std::function<void(const std::string& error)>;

  explicit PersistWorker(std::unique_ptr<Store> store, OnCommit on_commit = {},
                         OnSave on_save = {});
  ~PersistWorker();  // drains what was submitted, then stops
  PersistWorker(const PersistWorker&) = delete;
  PersistWorker& operator=(const PersistWorker&) = delete;

  // Queues a batch; a later snapshot of the same player replaces an earlier unwritten one.
  void submit(std::vector<PlayerSave> batch);
  // Blocks until everything submitted so far is committed (or failed). Returns false when a
  // commit failed since the worker started.
  bool flush();
  // Copies the whole database into the new file `path` between two commits (Store::backup_to),
  // then calls `done`. Play goes on meanwhile; commits wait for the copy.
  void backup(std::string path, OnBackup done);
  // Drains what was submitted and stops the thread; later submits are not written.
  void stop();

  std::uint64_t commits() const;
  // Batches submitted so far that a commit has made durable.
  std::uint64_t durable() const;
  std::uint64_t failures() const;

 private:
  void run();

  std::unique_ptr<Store> store_;
  OnCommit on_commit_;
  OnSave on_save_;
  std::vector<std::pair<std::string, OnBackup>> backups_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::unordered_map<std::int64_t, PlayerSave> pending_;
  std::uint64_t submitted_ = 0;  // batches submitted
  std::uint64_t written_ = 0;    // batches taken by the writer and finished
  std::uint64_t durable_ = 0;    // batches committed
  std::uint64_t commits_ = 0;
  std::uint64_t failures_ = 0;
  bool stopping_ = false;
  bool stopped_ = false;  // the thread has finished
  std::thread thread_;
};

}  // namespace xxs
