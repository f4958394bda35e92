/*
 * Keeps the server's counters, gauges and histograms in one Prometheus registry and serves them
 * over a minimal HTTP listener. The constructor registers the metrics, keeps raw pointers to them,
 * then binds the address and posts the first accept(). The recording methods go straight through
 * those pointers and never touch the listener. A scrape collects the registry at that moment
 * through page_of(), as page() does. The registry is shared with the listener, so a request still
 * running when Metrics is destroyed can finish.
 */
#include "ops/metrics.h"

#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include <asio.hpp>
#include <sstream>
#include <stdexcept>

namespace xxs {

namespace {
// Reply times from a tenth of a millisecond to a second: the game answers in well under one.
const prometheus::Histogram::BucketBoundaries kLatency{0.0001, 0.00025, 0.0005, 0.001, 0.0025,
                                                       0.005,  0.01,    0.025,  0.05,  0.1,
                                                       0.25,   0.5,     1};
// Upper bounds in seconds, in the ascending order a histogram needs; a commit of 7 ms is first
// counted under 0.01.
const prometheus::Histogram::BucketBoundaries kCommitSeconds{0.0005, 0.001, 0.0025, 0.005, 0.01,
                                                             0.025,  0.05,  0.1,    0.25,  1};
// Upper bounds in players: a batch of 30 is first counted under 50, and one above 1000 only in the
// library's final +Inf bucket.
const prometheus::Histogram::BucketBoundaries kBatch{1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};

std::string page_of(const prometheus::Registry& registry) {
  std::ostringstream os;
  prometheus::TextSerializer().Serialize(os, registry.Collect());
  return os.str();
}
}  // namespace

// One request a connection, then the page and the end of the stream: all a scraper needs.
struct Metrics::Listener : std::enable_shared_from_this<Metrics::Listener> {
  using tcp = asio::ip::tcp;
  Listener(const asio::any_io_executor& ex, std::shared_ptr<prometheus::Registry> r)
      : acceptor(ex), registry(std::move(r)) {}

  struct Peer {
    explicit Peer(tcp::socket s) : socket(std::move(s)) {}
    tcp::socket socket;
    // The read fails once this is full without a blank line, and the connection closes unanswered.
    asio::streambuf in{8192};  // a longer request head is not a scrape
    std::string out;
  };

  void accept() {
    acceptor.async_accept([self = shared_from_this()](const asio::error_code& ec, tcp::socket s) {
      // close() aborts the pending accept and so ends the loop; the is_open() test covers an
      // accept that completed just before it.
      if (ec == asio::error::operation_aborted || !self->acceptor.is_open()) return;
      if (!ec) self->serve(std::make_shared<Peer>(std::move(s)));
      self->accept();
    });
  }

  void serve(const std::shared_ptr<Peer>& peer) {
    asio::async_read_until(
        peer->socket, peer->in, "\r\n\r\n",
        [self = shared_from_this(), peer](const asio::error_code& ec, std::size_t) {
          if (ec) return;
          std::string line;
          std::istream head(&peer->in);
          std::getline(head, line);
          // rfind with position 0 is a prefix test. The space or question mark after the path
          // keeps "GET /metricsx" from matching, and the '\r' that getline leaves at the end does
          // not matter.
          const bool scrape = line.rfind("GET /metrics ", 0) == 0 || line.rfind("GET /metrics?", 0) == 0;
          const std::string body = scrape ? page_of(*self->registry) : "not found\n";
          // Content-Length counts the bytes of the body alone: 10 for "not found\n".
          peer->out = std::string(scrape ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                      "Content-Type: text/plain; version=0.0.4; charset=utf-8\r\n"
                      "Content-Length: " + std::to_string(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body;
          // The buffer only points into peer->out, so the callback holds the peer until the write
          // has ended.
          asio::async_write(peer->socket, asio::buffer(peer->out),
                            [peer](const asio::error_code&, std::size_t) {
                              asio::error_code ignore;
                              peer->socket.shutdown(tcp::socket::shutdown_both, ignore);
                            });
        });
  }

  tcp::acceptor acceptor;
  std::shared_ptr<prometheus::Registry> registry;  // shared: a late scrape outlives nothing
};

Metrics::Metrics(const asio::any_io_executor& executor, const std::string& address,
                 std::uint16_t port, const std::vector<std::string>& keywords)
    : registry_(std::make_shared<prometheus::Registry>()) {
  using namespace prometheus;
  // Register returns a reference to a family the registry owns; the pointers taken from it below
  // are valid as long as registry_ lives.
  auto& requests = BuildCounter()
                       .Name("xiuxian_requests_total")
                       .Help("Requests handled, by keyword")
                       .Register(*registry_);
  auto& latency = BuildHistogram()
                      .Name("xiuxian_reply_seconds")
                      .Help("Time from a request's arrival to its reply leaving, by keyword")
                      .Register(*registry_);
  // The map is filled only here and just read afterwards, which is why request() can search it
  // from several threads without a lock.
  for (const auto& k : keywords)
    keywords_.emplace(k, Keyword{&requests.Add({{"keyword", k}}),
                                 &latency.Add({{"keyword", k}}, kLatency)});
  other_ = {&requests.Add({{"keyword", "other"}}), &latency.Add({{"keyword", "other"}}, kLatency)};
  // The family is kept, not a counter, because the outcome label is known only when a login
  // happens.
  logins_ = &BuildCounter()
                 .Name("xiuxian_logins_total")
                 .Help("Logins by outcome: ok, new, or the refusal's reason")
                 .Register(*registry_);
  closed_ = &BuildCounter()
                 .Name("xiuxian_connections_closed_total")
                 .Help("Connections closed, by reason")
                 .Register(*registry_);
  // Add({}) makes the single series without labels, so commit() can hold the histogram itself and
  // needs no lookup.
  commit_players_ = &BuildHistogram()
                         .Name("xiuxian_commit_batch_players")
                         .Help("Players written by one commit")
                         .Register(*registry_)
                         .Add({}, kBatch);
  commit_seconds_ = &BuildHistogram()
                         .Name("xiuxian_commit_seconds")
                         .Help("Time one commit took")
                         .Register(*registry_)
                         .Add({}, kCommitSeconds);
  store_errors_ = &BuildCounter()
                       .Name("xiuxian_store_errors_total")
                       .Help("Commits that failed")
                       .Register(*registry_)
                       .Add({});
  online_ = &BuildGauge()
                 .Name("xiuxian_players_online")
                 .Help("Players logged in now")
                 .Register(*registry_)
                 .Add({});
  battles_ = &BuildGauge()
                  .Name("xiuxian_battles_in_flight")
                  .Help("Battles whose turns are still being sent")
                  .Register(*registry_)
                  .Add({});
  unfinished_ = &BuildGauge()
                     .Name("xiuxian_unfinished_input_bytes")
                     .Help("Bytes of requests not yet complete, all connections together")
                     .Register(*registry_)
                     .Add({});
  // Accepted sockets take over the acceptor's executor, so the strand keeps the accept loop and
  // all scrapes from running at the same time on the pool's threads.
  listener_ = std::make_shared<Listener>(asio::make_strand(executor), registry_);
  asio::error_code ec;
  // Takes a numeric address only; "localhost" fails here. Each later step runs only while ec is
  // clear, so the exception reports the first error.
  const asio::ip::tcp::endpoint ep(asio::ip::make_address(address, ec), port);
  if (!ec) listener_->acceptor.open(ep.protocol(), ec);
  // Must come before bind(), so that a restart is not refused over old connections still in
  // TIME_WAIT.
  if (!ec) listener_->acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
  if (!ec) listener_->acceptor.bind(ep, ec);
  if (!ec) listener_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec)
    throw std::runtime_error("cannot serve metrics on " + address + ":" + std::to_string(port) +
                             ": " + ec.message());
  asio::post(listener_->acceptor.get_executor(), [l = listener_] { l->accept(); });
}

Metrics::~Metrics() {
  close();
}

void Metrics::close() {
  if (!listener_) return;
  // The acceptor belongs to its strand, so the close is posted there and may happen after this
  // returns. The callback holds the listener, so it can still run once Metrics is gone.
  asio::post(listener_->acceptor.get_executor(), [l = listener_] {
    asio::error_code ignore;
    l->acceptor.close(ignore);
  });
}

std::uint16_t Metrics::port() const {
  asio::error_code ec;
  // Asks the system for the bound endpoint, so a configured port of 0 yields the one really
  // picked; once the acceptor is closed the result is 0.
  const auto ep = listener_->acceptor.local_endpoint(ec);
  return ec ? 0 : ep.port();
}

std::string Metrics::page() const {
  return page_of(*registry_);
}

void Metrics::request(std::string_view keyword, double reply_seconds) {
  const auto it = keywords_.find(std::string(keyword));
  // An unknown keyword shares the "other" series, so clients cannot add series by sending new
  // words.
  const Keyword& k = it == keywords_.end() ? other_ : it->second;
  k.requests->Increment();
  k.latency->Observe(reply_seconds);
}

void Metrics::login(std::string_view outcome) {
  // Add returns the existing counter when the label was used before, so repeats add up. Each new
  // text makes a series that stays in the registry, so outcomes should come from a small fixed
  // set.
  logins_->Add({{"outcome", std::string(outcome)}}).Increment();
}

void Metrics::connection_closed(std::string_view reason) {
  // As in login(), each distinct reason is a lasting series: pass fixed reasons, not text that
  // varies by connection.
  closed_->Add({{"reason", std::string(reason)}}).Increment();
}

void Metrics::commit(std::size_t players, double seconds) {
  // One commit is one observation in each histogram: 50 players in 0.02 s count first under 50
  // here and under 0.025 below.
  commit_players_->Observe(static_cast<double>(players));
  commit_seconds_->Observe(seconds);
}

void Metrics::store_error() {
  store_errors_->Increment();
}
void Metrics::set_players_online(std::int64_t n) {
  // The gauges take the current total, not a change, so the last value set is what a scrape shows.
  online_->Set(static_cast<double>(n));
}
void Metrics::set_battles_in_flight(std::int64_t n) {
  battles_->Set(static_cast<double>(n));
}
void Metrics::set_unfinished_input_bytes(std::int64_t n) {
  unfinished_->Set(static_cast<double>(n));
}

}  // namespace xxs
