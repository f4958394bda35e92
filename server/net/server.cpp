#include "net/server.h"

#include <sys/resource.h>

#include <asio.hpp>
#include <chrono>
#include <deque>
#include <unordered_map>
#include <vector>

#include "game/clock.h"
#include "game/game.h"
#include "net/address.h"
#include "net/chat_fanout.h"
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

std::int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A condition that may repeat at a high rate (a flood): the first time is logged, then at most
// one line per interval with the count since.
struct Sparse {
  std::uint64_t total = 0;
  std::uint64_t unlogged = 0;
  std::int64_t last_ms = 0;
  // True when this occurrence should be logged; `since` is then the count it stands for.
  bool hit(std::int64_t now_ms, std::uint64_t& since, std::int64_t interval_ms = 10000) {
    ++total;
    ++unlogged;
    if (total > 1 && now_ms - last_ms < interval_ms && now_ms >= last_ms) return false;
    last_ms = now_ms;
    since = unlogged;
    unlogged = 0;
    return true;
  }
};

struct Connection {
  Connection(ConnId i, tcp::socket s)
      : id(i), socket(std::move(s)), login_timer(socket.get_executor()) {}
  ConnId id;
  tcp::socket socket;
  asio::steady_timer login_timer;
  std::string key;  // per-address limits; empty when exempt
  Framer framer;
  std::size_t input_counted = 0;  // framer.pending() as counted in the total
  std::string out;                // queued, not yet accepted by the socket
  bool writing_now = false;       // waiting for the socket to take more
  ChatFanout::Cursor chat;
  bool closed = false;
  std::uint64_t bad_utf8 = 0;
};
}  // namespace

struct Server::Impl {
  explicit Impl(ServerConfig c)
      : config(std::move(c)),
        clock(config.clock_offset_ms, config.clock_start_ms),
        store_ptr(std::make_unique<Store>(config.db_path, config.zone)),
        acceptor(io),
        accept_retry(io),
        save_timer(io),
        chat_timer(io),
        battle_timer(io),
        signals(io),
        chat(config.chat_rate) {
    auto players = store_ptr->load_all();
    LOG_INFO("database ", store_ptr->label(), ": schema ", store_ptr->schema_version(), ", ",
             players.size(), " players");
    GameOptions options;
    options.fast = config.fast;
    options.test_battles = config.test_battles;
    options.seed = config.seed;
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
        // Out of descriptors or a passing fault: back off (doubling up to 2 s) rather than
        // spin, and say so sparingly.
        accept_backoff_ms = std::min(2000, accept_backoff_ms == 0 ? 50 : accept_backoff_ms * 2);
        std::uint64_t n = 0;
        if (accept_failed.hit(steady_ms(), n))
          LOG_WARN("accept failed: ", ec.message(), " (", n, " times since the last line; ",
                   conns.size(), " connections; retrying in ", accept_backoff_ms, " ms)");
        accept_retry.expires_after(std::chrono::milliseconds(accept_backoff_ms));
        accept_retry.async_wait([this](const asio::error_code& e) {
          if (!e && !stopping) accept();
        });
        return;
      }
      accept_backoff_ms = 0;
      on_accepted(std::move(socket));
      accept();
    });
  }

  void refuse(tcp::socket& socket, Sparse& counter, std::string_view why) {
    std::uint64_t n = 0;
    if (counter.hit(steady_ms(), n))
      LOG_WARN("connection refused: ", why, " (", n, " refused since the last line)");
    asio::error_code ignore;
    socket.close(ignore);
  }

  void on_accepted(tcp::socket socket) {
    if (conns.size() >= config.max_connections)
      return refuse(socket, refused_total, "the server's connection limit is reached");
    asio::error_code pe;
    const auto peer = socket.remote_endpoint(pe);
    if (pe) {
      asio::error_code ignore;
      socket.close(ignore);
      return;
    }
    std::string key = limit_key(peer.address(), config.exempt_loopback);
    if (!key.empty()) {
      const auto it = per_address.find(key);
      if (it != per_address.end() && it->second >= config.max_connections_per_address)
        return refuse(socket, refused_address, "too many connections from one address");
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
    chat.join(conn->chat);  // no chat from before it came
    conn->framer.set_max_remainder(config.max_unlogged_remainder);
    if (!key.empty()) ++per_address[key];
    conn->key = key;
    conns.emplace(id, conn);
    game->on_connect(id, std::move(key));
    LOG_DEBUG("conn ", id, ": connected from ", peer.address().to_string());
    // A connection that has not logged in by then is closed.
    conn->login_timer.expires_after(std::chrono::milliseconds(config.login_timeout_ms));
    conn->login_timer.async_wait([this, conn](const asio::error_code& e) {
      if (e || conn->closed || game->has_session(conn->id)) return;
      std::uint64_t n = 0;
      if (timed_out.hit(steady_ms(), n))
        LOG_INFO("closed connections that did not log in within ", config.login_timeout_ms, " ms (",
                 n, " since the last line)");
      close(*conn, "no login in time", /*quiet=*/true);
    });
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
      // A message may be long only once the connection holds a session.
      const std::size_t cap =
          game->has_session(conn->id) ? Framer::kMaxRemainder : config.max_unlogged_remainder;
      conn->framer.set_max_remainder(cap);
      const bool ok = conn->framer.feed(std::string_view(read_buf.data(), n),
                                        [&](std::string_view msg) { on_message(*conn, msg); });
      if (!ok) {
        deliver();
        return close(*conn, "unterminated message over " + std::to_string(cap) + " bytes");
      }
      count_input(*conn);
      // All connections' unfinished input together is capped too; a connection that holds
      // only a little is never the one dropped for it.
      if (buffered_input > config.max_buffered_input &&
          conn->input_counted > config.max_unlogged_remainder) {
        deliver();
        return close(*conn, "input buffers of the server are full");
      }
      if (n < read_buf.size()) break;
    }
    deliver();
    if (!conn->closed) wait_read(conn);
  }

  void count_input(Connection& c) {
    buffered_input -= c.input_counted;
    c.input_counted = c.closed ? 0 : c.framer.pending();
    buffered_input += c.input_counted;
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
        chat.push(o.except, std::move(o.text), steady_ms());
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

  // Appends the chat lines this connection may have now (sessions only).
  void take_broadcasts(Connection& c) {
    if (!game->has_session(c.id)) return chat.skip(c.chat);
    chat.take(c.chat, c.id, steady_ms(), c.out);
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

  // Sends the chat lines that have waited long enough (without waiting when `all`) as far as
  // each connection's rate allows, and forgets those no session still needs.
  void chat_tick(bool all) {
    if (chat.empty()) return;
    const std::int64_t now = steady_ms();
    const std::int64_t max_delay = all ? 0 : config.chat_max_delay_ms;
    game->for_each_session([&](ConnId id) {
      auto it = conns.find(id);
      if (it != conns.end() && chat.due(it->second->chat, now, max_delay))
        dirty_conns.push_back(it->second);
    });
    for (auto& c : dirty_conns) start_write(c);
    dirty_conns.clear();
    std::uint64_t oldest_needed = chat.seq() + 1;
    game->for_each_session([&](ConnId id) {
      auto it = conns.find(id);
      if (it != conns.end())
        oldest_needed = std::min(oldest_needed, chat.needed_from(it->second->chat));
    });
    chat.trim(oldest_needed);
    if (!chat.empty()) arm_chat_timer();
  }

  // `quiet`: the caller logs such closes sparingly itself.
  void close(Connection& conn, std::string_view why, bool quiet = false) {
    if (conn.closed) return;
    conn.closed = true;
    LOG_DEBUG("conn ", conn.id, ": closed (", why, ")");
    if (!quiet && why != "closed by peer" && why.find("reset") == std::string_view::npos)
      LOG_INFO("conn ", conn.id, ": dropped: ", why);
    count_input(conn);
    if (!conn.key.empty()) {
      auto it = per_address.find(conn.key);
      if (it != per_address.end() && --it->second == 0) per_address.erase(it);
    }
    conn.login_timer.cancel();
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
  ChatFanout chat;
  std::unordered_map<std::string, std::size_t> per_address;  // open connections by limit key
  std::size_t buffered_input = 0;  // unfinished input held by all connections
  int accept_backoff_ms = 0;
  Sparse accept_failed;
  Sparse refused_total;
  Sparse refused_address;
  Sparse timed_out;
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
