#include "net/server.h"

#include <sys/resource.h>

#include <asio.hpp>
#include <chrono>
#include <deque>
#include <unordered_map>
#include <vector>

#include "game/clock.h"
#include "game/game.h"
#include "net/framer.h"
#include "store/persist.h"
#include "store/store.h"
#include "util/log.h"
#include "util/text.h"

namespace xxs {

using asio::ip::tcp;

bool parse_listen(const std::string& text, std::string& address, std::uint16_t& port) {
  std::string addr;
  std::string port_text;
  if (!text.empty() && text[0] == '[') {
    const auto close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
      return false;
    addr = text.substr(1, close - 1);
    port_text = text.substr(close + 2);
  } else {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    addr = text.substr(0, colon);
    port_text = text.substr(colon + 1);
    if (addr.find(':') != std::string::npos) return false;  // IPv6 needs brackets
  }
  const auto p = parse_i32(port_text);
  if (!p || *p < 0 || *p > 65535) return false;
  asio::error_code ec;
  asio::ip::make_address(addr, ec);
  if (ec) return false;
  address = addr;
  port = static_cast<std::uint16_t>(*p);
  return true;
}

std::uint64_t raise_open_file_limit() {
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return 0;
  if (rl.rlim_cur < rl.rlim_max) {
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);
    getrlimit(RLIMIT_NOFILE, &rl);
  }
  return rl.rlim_cur;
}

namespace {
constexpr std::size_t kReadChunk = 64 * 1024;

struct Connection {
  Connection(ConnId i, tcp::socket s) : id(i), socket(std::move(s)) {}
  ConnId id;
  tcp::socket socket;
  Framer framer;
  std::string out;              // queued, not yet accepted by the socket
  bool writing_now = false;     // waiting for the socket to take more
  std::uint64_t chat_seen = 0;  // last broadcast sequence number handed to this connection
  bool closed = false;
  std::uint64_t bad_utf8 = 0;
};
}  // namespace

struct Server::Impl {
  explicit Impl(ServerConfig c)
      : config(std::move(c)),
        store_ptr(std::make_unique<Store>(config.db_path)),
        acceptor(io),
        accept_retry(io),
        save_timer(io),
        chat_timer(io),
        battle_timer(io),
        signals(io) {
    auto players = store_ptr->load_all();
    LOG_INFO("database ", config.db_path, ": schema ", store_ptr->schema_version(), ", ",
             players.size(), " players");
    GameOptions options;
    options.fast = config.fast;
    options.test_battles = config.test_battles;
    game = std::make_unique<Game>(clock, std::move(options), std::move(players));
    worker = std::make_unique<PersistWorker>(std::move(store_ptr));

    const tcp::endpoint ep(asio::ip::make_address(config.address), config.port);
    acceptor.open(ep.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(ep);
    acceptor.listen(asio::socket_base::max_listen_connections);
    bound = acceptor.local_endpoint();
  }

  void start() {
    accept();
    arm_save_timer();
  }

  void accept() {
    acceptor.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
      if (stopping) return;
      if (ec) {
        if (ec == asio::error::operation_aborted) return;
        // Out of descriptors or a passing fault: wait a moment rather than spin.
        LOG_WARN("accept failed: ", ec.message());
        accept_retry.expires_after(std::chrono::milliseconds(100));
        accept_retry.async_wait([this](const asio::error_code& e) {
          if (!e && !stopping) accept();
        });
        return;
      }
      on_accepted(std::move(socket));
      accept();
    });
  }

  void on_accepted(tcp::socket socket) {
    if (conns.size() >= config.max_connections) {
      LOG_WARN("connection refused: ", conns.size(), " connections already");
      asio::error_code ignore;
      socket.close(ignore);
      return;
    }
    asio::error_code ec;
    socket.set_option(tcp::no_delay(true), ec);
    if (config.socket_send_buffer > 0)
      socket.set_option(asio::socket_base::send_buffer_size(config.socket_send_buffer), ec);
    socket.non_blocking(true, ec);
    if (ec) {
      LOG_WARN("cannot set up a connection: ", ec.message());
      return;
    }
    const ConnId id = next_conn++;
    auto conn = std::make_shared<Connection>(id, std::move(socket));
    conn->chat_seen = broadcast_seq;  // no chat from before it came
    conns.emplace(id, conn);
    game->on_connect(id);
    asio::error_code pe;
    const auto peer = conn->socket.remote_endpoint(pe);
    LOG_DEBUG("conn ", id, ": connected from ", pe ? std::string("?") : peer.address().to_string());
    wait_read(conn);
  }

  void wait_read(const std::shared_ptr<Connection>& conn) {
    conn->socket.async_wait(tcp::socket::wait_read,
                            [this, conn](const asio::error_code& ec) { on_readable(conn, ec); });
  }

  void on_readable(const std::shared_ptr<Connection>& conn, const asio::error_code& ec) {
    if (conn->closed) return;
    if (ec) return close(*conn, ec.message());
    // Drain what the socket holds into the shared buffer, a chunk at a time.
    for (int round = 0; round < 16; ++round) {
      asio::error_code rec;
      const std::size_t n = conn->socket.read_some(asio::buffer(read_buf), rec);
      if (rec == asio::error::would_block || rec == asio::error::try_again) break;
      if (rec) {
        deliver();
        return close(*conn, rec == asio::error::eof ? "closed by peer" : rec.message());
      }
      const bool ok = conn->framer.feed(std::string_view(read_buf.data(), n),
                                        [&](std::string_view msg) { on_message(*conn, msg); });
      if (!ok) {
        deliver();
        return close(*conn, "unterminated message over 1 MiB");
      }
      if (n < read_buf.size()) break;
    }
    deliver();
    if (!conn->closed) wait_read(conn);
  }

  void on_message(Connection& conn, std::string_view msg) {
    if (!valid_utf8(msg)) {
      ++conn.bad_utf8;
      if (conn.bad_utf8 <= 10 || conn.bad_utf8 % 100 == 0)
        LOG_WARN("conn ", conn.id, ": dropped a message that is not valid UTF-8 (", msg.size(),
                 " bytes)");
      return;
    }
    game->on_message(conn.id, msg, outbox);
  }

  // Hands the game's outbound messages to the connections.
  void deliver() {
    for (auto& o : outbox) {
      if (o.to == kBroadcast) {
        broadcasts.push_back(
            {++broadcast_seq, std::chrono::steady_clock::now(), o.except, std::move(o.text)});
        arm_chat_timer();
        continue;
      }
      auto it = conns.find(o.to);
      if (it == conns.end()) continue;
      Connection& c = *it->second;
      c.out.append(o.text).push_back(';');
      dirty_conns.push_back(it->second);
    }
    outbox.clear();
    for (auto& c : dirty_conns) start_write(c);
    dirty_conns.clear();
    arm_battle_timer();
  }

  // Battle messages leave at their times: the timer wakes at the earliest one due.
  void arm_battle_timer() {
    if (stopping) return;
    const auto next = game->next_due_ms();
    if (!next) return;
    if (battle_armed && *next >= battle_due) return;
    battle_armed = true;
    battle_due = *next;
    const std::uint64_t gen = ++battle_gen;
    const std::int64_t wait = std::max<std::int64_t>(0, *next - clock.now_ms());
    battle_timer.expires_after(std::chrono::milliseconds(wait));
    battle_timer.async_wait([this, gen](const asio::error_code& ec) {
      if (gen != battle_gen) return;  // re-armed for an earlier message meanwhile
      battle_armed = false;
      if (ec || stopping) return;
      game->tick(outbox);
      deliver();
    });
  }

  // Appends the broadcasts this connection has not had yet (sessions only).
  void take_broadcasts(Connection& c) {
    if (c.chat_seen >= broadcast_seq) return;
    if (!game->has_session(c.id) || broadcasts.empty()) {
      c.chat_seen = broadcast_seq;
      return;
    }
    const std::uint64_t first = broadcasts.front().seq;
    std::size_t i = c.chat_seen + 1 > first ? static_cast<std::size_t>(c.chat_seen + 1 - first) : 0;
    for (; i < broadcasts.size(); ++i) {
      const auto& b = broadcasts[i];
      if (b.except != c.id) c.out.append(b.text).push_back(';');
    }
    c.chat_seen = broadcast_seq;
  }

  // Writes what is queued without waiting; what the socket does not take now waits for it
  // to become writable.
  void start_write(const std::shared_ptr<Connection>& conn) {
    if (conn->closed) return;
    // Also while the socket is busy: a peer that never reads must not pin the chat backlog
    // nor grow its queue past the limit.
    take_broadcasts(*conn);
    if (conn->out.size() > config.max_outbound_bytes)
      return close(*conn, "peer reads too slowly (outbound queue over limit)");
    if (conn->writing_now || conn->out.empty()) return;
    asio::error_code ec;
    std::size_t n = conn->socket.write_some(asio::buffer(conn->out), ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
      n = 0;
    } else if (ec) {
      return close(*conn, ec.message());
    }
    conn->out.erase(0, n);
    if (conn->out.empty()) return;
    conn->writing_now = true;
    conn->socket.async_wait(tcp::socket::wait_write, [this, conn](const asio::error_code& e) {
      conn->writing_now = false;
      if (conn->closed) return;
      if (e) return close(*conn, e.message());
      start_write(conn);
    });
  }

  void arm_chat_timer() {
    if (chat_armed) return;
    chat_armed = true;
    chat_timer.expires_after(std::chrono::milliseconds(config.chat_tick_ms));
    chat_timer.async_wait([this](const asio::error_code& ec) {
      chat_armed = false;
      if (ec || stopping) return;
      chat_tick(false);
    });
  }

  // Sends the broadcasts that have waited long enough (all of them when `all`), and forgets
  // those every session has had.
  void chat_tick(bool all) {
    if (broadcasts.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    const auto max_delay = std::chrono::milliseconds(config.chat_max_delay_ms);
    const std::uint64_t first = broadcasts.front().seq;
    std::uint64_t oldest_needed = broadcast_seq + 1;
    game->for_each_session([&](ConnId id) {
      auto it = conns.find(id);
      if (it == conns.end()) return;
      Connection& c = *it->second;
      if (c.chat_seen < broadcast_seq) {
        const std::uint64_t next = std::max(c.chat_seen + 1, first);
        const auto& b = broadcasts[static_cast<std::size_t>(next - first)];
        if (all || now - b.when >= max_delay) dirty_conns.push_back(it->second);
      }
    });
    for (auto& c : dirty_conns) start_write(c);
    dirty_conns.clear();
    game->for_each_session([&](ConnId id) {
      auto it = conns.find(id);
      if (it != conns.end()) oldest_needed = std::min(oldest_needed, it->second->chat_seen + 1);
    });
    while (!broadcasts.empty() && broadcasts.front().seq < oldest_needed) broadcasts.pop_front();
    if (!broadcasts.empty()) arm_chat_timer();
  }

  void close(Connection& conn, std::string_view why) {
    if (conn.closed) return;
    conn.closed = true;
    LOG_DEBUG("conn ", conn.id, ": closed (", why, ")");
    if (why != "closed by peer" && why.find("reset") == std::string_view::npos)
      LOG_INFO("conn ", conn.id, ": dropped: ", why);
    asio::error_code ignore;
    conn.socket.shutdown(tcp::socket::shutdown_both, ignore);
    conn.socket.close(ignore);
    game->on_disconnect(conn.id);
    conns.erase(conn.id);  // the pending handlers keep the object alive until they run
  }

  void arm_save_timer() {
    save_timer.expires_after(std::chrono::milliseconds(config.save_interval_ms));
    save_timer.async_wait([this](const asio::error_code& ec) {
      if (ec || stopping) return;
      save();
      arm_save_timer();
    });
  }

  void save() {
    auto batch = game->take_dirty();
    if (batch.empty()) return;
    LOG_DEBUG("saving ", batch.size(), " players");
    worker->submit(std::move(batch));
  }

  void shutdown() {
    if (stopping) return;
    stopping = true;
    LOG_INFO("shutting down: ", conns.size(), " connections, ", game->session_count(), " sessions");
    asio::error_code ignore;
    acceptor.close(ignore);
    accept_retry.cancel();
    save_timer.cancel();
    chat_timer.cancel();
    battle_timer.cancel();
    signals.cancel();
    chat_tick(true);
    // Offer each connection what is still queued for it, without waiting; then close.
    std::vector<std::shared_ptr<Connection>> all;
    all.reserve(conns.size());
    for (auto& [id, c] : conns) all.push_back(c);
    for (auto& c : all) {
      if (!c->closed && !c->out.empty()) {
        asio::error_code wec;
        c->socket.write_some(asio::buffer(c->out), wec);
      }
    }
    game->on_shutdown();
    for (auto& c : all) close(*c, "server shutting down");
    save();
    io.stop();
  }

  ServerConfig config;
  asio::io_context io{1};
  SystemClock clock;
  std::unique_ptr<Store> store_ptr;
  std::unique_ptr<Game> game;
  std::unique_ptr<PersistWorker> worker;
  tcp::acceptor acceptor;
  asio::steady_timer accept_retry;
  asio::steady_timer save_timer;
  asio::steady_timer chat_timer;
  asio::steady_timer battle_timer;
  asio::signal_set signals;
  tcp::endpoint bound;
  std::unordered_map<ConnId, std::shared_ptr<Connection>> conns;
  std::vector<std::shared_ptr<Connection>> dirty_conns;
  std::vector<Outbound> outbox;
  struct Broadcast {
    std::uint64_t seq;
    std::chrono::steady_clock::time_point when;
    ConnId except;
    std::string text;
  };
  std::deque<Broadcast> broadcasts;  // sequence numbers are consecutive
  std::uint64_t broadcast_seq = 0;
  std::array<char, kReadChunk> read_buf{};
  ConnId next_conn = 1;
  bool chat_armed = false;
  bool battle_armed = false;
  std::int64_t battle_due = 0;
  std::uint64_t battle_gen = 0;
  bool stopping = false;
  bool ran = false;
};

Server::Server(ServerConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

Server::~Server() {
  if (impl_ && !impl_->ran) {
    // Never run: still save what loading made (nothing normally) and stop the writer.
    impl_->worker->submit(impl_->game->take_dirty());
  }
}

std::uint16_t Server::port() const {
  return impl_->bound.port();
}

std::string Server::endpoint_text() const {
  const auto a = impl_->bound.address();
  const std::string host = a.is_v6() ? "[" + a.to_string() + "]" : a.to_string();
  return host + ":" + std::to_string(impl_->bound.port());
}

void Server::run() {
  impl_->ran = true;
  impl_->start();
  impl_->io.run();
  // Whatever the game thread queued is committed before run() returns.
  impl_->worker->stop();
  LOG_INFO("shutdown complete: ", impl_->worker->commits(), " commits, ", impl_->worker->failures(),
           " failed");
}

void Server::stop() {
  asio::post(impl_->io, [impl = impl_.get()] { impl->shutdown(); });
}

void Server::stop_on_signals() {
  impl_->signals.add(SIGINT);
  impl_->signals.add(SIGTERM);
  impl_->signals.async_wait([impl = impl_.get()](const asio::error_code& ec, int sig) {
    if (ec) return;
    LOG_INFO("signal ", sig, " received");
    impl->shutdown();
  });
}

}  // namespace xxs
