#include "ops/metrics.h"

#include <prometheus/counter.h>
#include <prometheus/exposer.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>

#include <stdexcept>

namespace xxs {

namespace {
// Reply times from a tenth of a millisecond to a second: the game answers in well under one.
const prometheus::Histogram::BucketBoundaries kLatency{0.0001, 0.00025, 0.0005, 0.001, 0.0025,
                                                       0.005,  0.01,    0.025,  0.05,  0.1,
                                                       0.25,   0.5,     1};
const prometheus::Histogram::BucketBoundaries kCommitSeconds{0.0005, 0.001, 0.0025, 0.005, 0.01,
                                                             0.025,  0.05,  0.1,    0.25,  1};
const prometheus::Histogram::BucketBoundaries kBatch{1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
}  // namespace

Metrics::Metrics(const std::string& listen, const std::vector<std::string>& keywords)
    : registry_(std::make_shared<prometheus::Registry>()) {
  using namespace prometheus;
  auto& requests = BuildCounter()
                       .Name("xiuxian_requests_total")
                       .Help("Requests handled, by keyword")
                       .Register(*registry_);
  auto& latency = BuildHistogram()
                      .Name("xiuxian_reply_seconds")
                      .Help("Time from a request's arrival to its reply leaving, by keyword")
                      .Register(*registry_);
  for (const auto& k : keywords)
    keywords_.emplace(k, Keyword{&requests.Add({{"keyword", k}}),
                                 &latency.Add({{"keyword", k}}, kLatency)});
  other_ = {&requests.Add({{"keyword", "other"}}), &latency.Add({{"keyword", "other"}}, kLatency)};
  logins_ = &BuildCounter()
                 .Name("xiuxian_logins_total")
                 .Help("Logins by outcome: ok, new, or the refusal's reason")
                 .Register(*registry_);
  closed_ = &BuildCounter()
                 .Name("xiuxian_connections_closed_total")
                 .Help("Connections closed, by reason")
                 .Register(*registry_);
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
  try {
    exposer_ = std::make_unique<Exposer>(listen, 1);
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot serve metrics on " + listen + ": " + e.what());
  }
  exposer_->RegisterCollectable(registry_);
}

Metrics::~Metrics() = default;

std::uint16_t Metrics::port() const {
  const auto ports = exposer_->GetListeningPorts();
  return ports.empty() ? 0 : static_cast<std::uint16_t>(ports.front());
}

void Metrics::request(std::string_view keyword, double reply_seconds) {
  const auto it = keywords_.find(std::string(keyword));
  const Keyword& k = it == keywords_.end() ? other_ : it->second;
  k.requests->Increment();
  k.latency->Observe(reply_seconds);
}

void Metrics::login(std::string_view outcome) {
  logins_->Add({{"outcome", std::string(outcome)}}).Increment();
}

void Metrics::connection_closed(std::string_view reason) {
  closed_->Add({{"reason", std::string(reason)}}).Increment();
}

void Metrics::commit(std::size_t players, double seconds) {
  commit_players_->Observe(static_cast<double>(players));
  commit_seconds_->Observe(seconds);
}

void Metrics::store_error() {
  store_errors_->Increment();
}
void Metrics::set_players_online(std::int64_t n) {
  online_->Set(static_cast<double>(n));
}
void Metrics::set_battles_in_flight(std::int64_t n) {
  battles_->Set(static_cast<double>(n));
}
void Metrics::set_unfinished_input_bytes(std::int64_t n) {
  unfinished_->Set(static_cast<double>(n));
}

}  // namespace xxs
