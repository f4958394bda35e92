/*
 * Moves player saves off the caller's thread: submit() merges snapshots into pending_, keyed by
 * player id, and the single thread in run() swaps that map out and hands it to Store::save as one
 * batch. One mutex guards the queues, counters and flags; it is released around store calls and
 * callbacks, so submitting goes on during a slow commit. submitted_, written_ and durable_ count
 * batches, and flush() compares the first two to know when its work is finished. A failed batch
 * goes back into pending_ for another round unless the worker is stopping.
 */
#include "store/persist.h"

#include <chrono>

#include "util/log.h"

namespace xxs {

// thread_ is the last member declared in the class, so run() starts only once the mutex, the
// counters and the store exist.
PersistWorker::PersistWorker(std::unique_ptr<Store> store, OnCommit on_commit, OnSave on_save)
    : store_(std::move(store)),
      on_commit_(std::move(on_commit)),
      on_save_(std::move(on_save)),
      thread_([this] { run(); }) {}

PersistWorker::~PersistWorker() {
  stop();
}

void PersistWorker::submit(std::vector<PlayerSave> batch) {
  if (batch.empty()) return;
  {
    std::lock_guard lock(mutex_);
    for (auto& s : batch) {
      auto [it, inserted] = pending_.try_emplace(s.data.id);
      // Store::save writes only the lists marked in a snapshot, so the older unwritten one is
      // folded into the newer instead of being dropped with its marks.
      if (!inserted) fold_older(s, std::move(it->second));
      it->second = std::move(s);
    }
    ++submitted_;
  }
  wake_.notify_one();
}

bool PersistWorker::flush() {
  std::unique_lock lock(mutex_);
  const std::uint64_t target = submitted_;
  done_.wait(lock, [&] { return written_ >= target || stopped_; });
  return failures_ == 0;
}

void PersistWorker::backup(std::string path, OnBackup done) {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      backups_.emplace_back(std::move(path), std::move(done));
      // A moved-from std::function has an unspecified value; clearing it makes the test below mean
      // only that the backup was refused.
      done = nullptr;
    }
  }
  if (done) return done("the server is stopping");
  wake_.notify_one();
}

void PersistWorker::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

std::uint64_t PersistWorker::commits() const {
  std::lock_guard lock(mutex_);
  return commits_;
}

std::uint64_t PersistWorker::durable() const {
  std::lock_guard lock(mutex_);
  return durable_;
}

std::uint64_t PersistWorker::failures() const {
  std::lock_guard lock(mutex_);
  return failures_;
}

void PersistWorker::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !pending_.empty() || !backups_.empty(); });
    // A backup goes between two commits: what is committed by now, nothing half-written.
    while (!backups_.empty()) {
      auto [path, done] = std::move(backups_.front());
      backups_.erase(backups_.begin());
      lock.unlock();
      std::string error;
      try {
        store_->backup_to(path);
        LOG_INFO("backup written to ", path);
      } catch (const std::exception& e) {
        error = e.what();
        LOG_ERROR("backup failed: ", error);
      }
      if (done) done(error);
      lock.lock();
    }
    if (pending_.empty() && stopping_) break;
    if (pending_.empty()) continue;
    std::unordered_map<std::int64_t, PlayerSave> work;
    work.swap(pending_);
    // Read under the same lock as the swap, so it covers every batch submitted up to that moment.
    // If batch 3 fails and batch 4 then commits with upto 4, durable_ jumps to 4 and covers both.
    const std::uint64_t upto = submitted_;
    lock.unlock();

    std::vector<PlayerSave> batch;
    batch.reserve(work.size());
    for (auto& [id, s] : work) batch.push_back(std::move(s));
    bool ok = false;
    const auto t0 = std::chrono::steady_clock::now();
    try {
      store_->save(batch);
      ok = true;
    } catch (const std::exception& e) {
      LOG_ERROR("saving ", batch.size(), " players failed: ", e.what());
    }
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    LOG_DEBUG("saved ", batch.size(), " players in ", us, " us");
    if (on_save_) on_save_(batch.size(), static_cast<double>(us) / 1e6, ok);

    if (ok && on_commit_) on_commit_(upto);
    lock.lock();
    if (ok) {
      ++commits_;
      durable_ = upto;
    } else {
      ++failures_;
      // Keep the snapshots for the next round unless newer ones arrived meanwhile.
      for (auto& s : batch) {
        auto [it, inserted] = pending_.try_emplace(s.data.id);
        if (inserted)
          it->second = std::move(s);
        else
          fold_older(it->second, std::move(s));
      }
      if (stopping_) {
        pending_.clear();  // the last attempt failed; nothing more to try
      } else {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        lock.lock();
      }
    }
    // Advances after a failure too, so flush() returns false instead of waiting for a retry.
    written_ = upto;
    done_.notify_all();
  }
  written_ = submitted_;
  stopped_ = true;
  done_.notify_all();
}

}  // namespace xxs
