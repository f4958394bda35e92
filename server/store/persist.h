// The writer thread: takes batches of player snapshots from the game thread and commits each
// batch in one transaction, so the game thread never waits on the disk.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "game/player.h"
#include "store/store.h"

namespace xxs {

class PersistWorker {
 public:
  explicit PersistWorker(std::unique_ptr<Store> store);
  ~PersistWorker();  // drains what was submitted, then stops
  PersistWorker(const PersistWorker&) = delete;
  PersistWorker& operator=(const PersistWorker&) = delete;

  // Queues a batch; a later snapshot of the same player replaces an earlier unwritten one.
  void submit(std::vector<PlayerSave> batch);
  // Blocks until everything submitted so far is committed (or failed). Returns false when a
  // commit failed since the worker started.
  bool flush();
  // Drains what was submitted and stops the thread; later submits are not written.
  void stop();

  std::uint64_t commits() const;
  std::uint64_t failures() const;

 private:
  void run();

  std::unique_ptr<Store> store_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::unordered_map<std::int64_t, PlayerSave> pending_;
  std::uint64_t submitted_ = 0;  // batches submitted
  std::uint64_t written_ = 0;    // batches taken by the writer and finished
  std::uint64_t commits_ = 0;
  std::uint64_t failures_ = 0;
  bool stopping_ = false;
  bool stopped_ = false;  // the thread has finished
  std::thread thread_;
};

}  // namespace xxs
