// The server's numbers for an operator, served in Prometheus' text format on their own
// address (--metrics) by a small HTTP responder on the server's own threads. Every method is
// thread-safe and cheap: counts are atomic, and the request keywords' series are made once at
// start-up, so a hostile keyword never makes a series of its own (it counts as "other").
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <asio/any_io_executor.hpp>

namespace prometheus {
class Counter;
template <typename T>
class Family;
class Gauge;
class Histogram;
class Registry;
}  // namespace prometheus

namespace xxs {

class Metrics {
 public:
  // Serves GET /metrics on `address`:`port` (0 picks one) on `executor`; `keywords` are the
  // requests the server knows. Throws std::runtime_error when the address cannot be bound.
  Metrics(const asio::any_io_executor& executor, const std::string& address, std::uint16_t port,
          const std::vector<std::string>& keywords);
  ~Metrics();
  Metrics(const Metrics&) = delete;
  Metrics& operator=(const Metrics&) = delete;

  std::uint16_t port() const;
  // Stops listening (at shutdown); the counts stay readable through page().
  void close();
  // The page a scrape gets.
  std::string page() const;

  void request(std::string_view keyword, double reply_seconds);
  // A login's outcome: "ok", "new" (an account made), or the refusal's reason.
  void login(std::string_view outcome);
  void connection_closed(std::string_view reason);
  void commit(std::size_t players, double seconds);
  void store_error();
  void set_players_online(std::int64_t n);
  void set_battles_in_flight(std::int64_t n);
  void set_unfinished_input_bytes(std::int64_t n);

 private:
  struct Keyword {
    prometheus::Counter* requests;
    prometheus::Histogram* latency;
  };

  struct Listener;
  std::shared_ptr<prometheus::Registry> registry_;
  std::shared_ptr<Listener> listener_;
  std::unordered_map<std::string, Keyword> keywords_;
  Keyword other_{};
  prometheus::Family<prometheus::Counter>* logins_ = nullptr;
  prometheus::Family<prometheus::Counter>* closed_ = nullptr;
  prometheus::Histogram* commit_players_ = nullptr;
  prometheus::Histogram* commit_seconds_ = nullptr;
  prometheus::Counter* store_errors_ = nullptr;
  prometheus::Gauge* online_ = nullptr;
  prometheus::Gauge* battles_ = nullptr;
  prometheus::Gauge* unfinished_ = nullptr;
};

}  // namespace xxs
