#include "net/server.h"

#include <sys/resource.h>

#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <deque>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "game/clock.h"
#include "game/admin.h"
#include "game/game.h"
#include "net/address.h"
#include "net/chat_fanout.h"
#include "net/framer.h"
#include "net/tls.h"
#include "ops/admin.h"
#include "ops/metrics.h"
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

// A closed connection's reason as a metrics label: a few fixed words, never the peer's text.
std::string_view close_reason(std::string_view why) {
  auto has = [&](std::string_view w) { return why.find(w) != std::string_view::npos; };
  if (has("closed by peer") || has("reset") || has("End of file")) return "peer";
  if (has("no login")) return "login_timeout";
  if (has("unterminated")) return "oversized_message";
  if (has("reads too slowly")) return "slow_reader";
  if (has("input buffers")) return "input_full";
  if (has("shutting down")) return "shutdown";
  if (has("operator")) return "operator";
  if (has("flood")) return "flood";
  return "error";
}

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

// One connection. Its stream is used only on the connection's own strand (the stream's
// executor): reading, framing, writing. The game's side of it is used only on the game's strand.
// What crosses between the two is posted.
struct Connection {
  Connection(ConnId i, tcp::socket s, const asio::any_io_executor& game)
      : id(i), stream(std::move(s)), login_timer(game) {}
  const ConnId id;

  // --- the connection's strand
  tcp::socket stream;
  std::unique_ptr<TlsLink> tls;  // on the TLS listener's connections
  Framer framer;
  std::size_t input_counted = 0;  // framer.pending() as counted in the total
  std::string out;                // queued, not yet accepted by the stream (or by TLS)
  bool writing_now = false;       // waiting for the stream to take more
  bool net_closed = false;
  std::uint64_t bad_utf8 = 0;

  // --- the game's strand
  asio::steady_timer login_timer;
  std::string key;      // per-address limits; empty when exempt
  std::string to_send;  // this round's replies and chat, handed over at the end of the round
  bool listed = false;  // in Impl::dirty_conns
  bool read_on = false;  // the stream waits for the game to have it read on
  ChatFanout::Cursor chat;
  // Replies that wait for the commit of the save batch holding what they tell, in order.
  std::deque<std::pair<std::uint64_t, std::string>> held;
  bool closed = false;

  // Set by the game's strand, read by the connection's: the unfinished message it may hold
  // (small before the connection has a session).
  std::atomic<std::size_t> max_remainder{0};
};
using ConnPtr = std::shared_ptr<Connection>;
}  // namespace

struct Server::Impl {
  explicit Impl(ServerConfig c)
      : config(std::move(c)),
        threads(config.threads > 0 ? config.threads
                                   : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))),
        io(threads),
        game_strand(asio::make_strand(io)),
        clock(config.clock_offset_ms, config.clock_start_ms),
        store_ptr(std::make_unique<Store>(config.db_path, config.zone, config.account_key_file)),
        acceptor(game_strand),
        tls_acceptor(game_strand),
        accept_retry(game_strand),
        save_timer(game_strand),
        chat_timer(game_strand),
        battle_timer(game_strand),
        signals(game_strand),
        chat(config.chat_rate) {
    auto players = store_ptr->load_all();
    LOG_INFO("database ", store_ptr->label(), ": schema ", store_ptr->schema_version(), ", ",
             players.size(), " players");
    GameOptions options;
    options.fast = config.fast;
    options.test_battles = config.test_battles;
    options.seed = config.seed;
    options.account_key = [key = store_ptr->account_key()](std::string_view id) {
      return key.of(id);
    };
    options.on_login = [this](std::string_view outcome) {
      if (metrics) metrics->login(outcome);
    };
    game = std::make_unique<Game>(clock, std::move(options), std::move(players));
    if (!config.metrics_listen.empty()) {
      std::string addr;
      std::uint16_t port = 0;
      if (!parse_listen(config.metrics_listen, addr, port))
        throw std::runtime_error("--metrics '" + config.metrics_listen + "' is not ADDR:PORT");
      metrics = std::make_unique<Metrics>(io.get_executor(), addr, port, game->keywords());
      LOG_INFO("metrics on ", config.metrics_listen, " (port ", metrics->port(), ")");
    }
    worker = std::make_unique<PersistWorker>(
        std::move(store_ptr),
        [this](std::uint64_t n) { asio::post(game_strand, [this, n] { on_durable(n); }); },
        [this](std::size_t written, double seconds, bool ok) {
          if (!metrics) return;
          metrics->commit(written, seconds);
          if (!ok) metrics->store_error();
        });
    if (!config.admin_socket.empty()) {
      admin = std::make_unique<AdminSocket>(
          game_strand, config.admin_socket,
          [this](const std::vector<std::string>& args, AdminSocket::Reply reply) {
            on_admin(args, std::move(reply));
          });
      LOG_INFO("admin socket at ", config.admin_socket);
    }

    if (!config.tls_cert.empty()) tls = make_server_tls(config.tls_cert, config.tls_key);
    if (config.plain) bound = listen(acceptor, config.address, config.port);
    if (tls) tls_bound = listen(tls_acceptor, config.tls_address, config.tls_port);
    if (!acceptor.is_open() && !tls_acceptor.is_open())
      throw std::runtime_error("no listener: the plain one is off and no TLS certificate given");
  }

  static tcp::endpoint listen(tcp::acceptor& a, const std::string& address, std::uint16_t port) {
    const tcp::endpoint ep(asio::ip::make_address(address), port);
    a.open(ep.protocol());
    a.set_option(tcp::acceptor::reuse_address(true));
    a.bind(ep);
    a.listen(asio::socket_base::max_listen_connections);
    return a.local_endpoint();
  }

  // ---------------------------------------------------------------- the game's strand

  void start() {
    if (acceptor.is_open()) accept(acceptor);
    if (tls_acceptor.is_open()) accept(tls_acceptor);
    arm_save_timer();
  }

  // The gauges, refreshed with each round of replies (three stores into atomics).
  void sample_gauges() {
    if (!metrics) return;
    metrics->set_players_online(static_cast<std::int64_t>(game->session_count()));
    metrics->set_battles_in_flight(static_cast<std::int64_t>(game->battles_in_flight()));
    metrics->set_unfinished_input_bytes(static_cast<std::int64_t>(buffered_input.load()));
  }

  void accept(tcp::acceptor& from) {
    // Each connection gets a strand of its own for its stream.
    from.async_accept(asio::make_strand(io), [this, &from](const asio::error_code& ec,
                                                           tcp::socket socket) {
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
        accept_retry.async_wait([this, &from](const asio::error_code& e) {
          if (!e && !stopping) accept(from);
        });
        return;
      }
      accept_backoff_ms = 0;
      on_accepted(std::move(socket), &from == &tls_acceptor);
      accept(from);
    });
  }

  void refuse(tcp::socket& socket, Sparse& counter, std::string_view why) {
    std::uint64_t n = 0;
    if (counter.hit(steady_ms(), n))
      LOG_WARN("connection refused: ", why, " (", n, " refused since the last line)");
    asio::error_code ignore;
    socket.close(ignore);
  }

  // The new socket is not yet known to any other handler, so it is set up here.
  void on_accepted(tcp::socket socket, bool with_tls) {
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
    auto conn = std::make_shared<Connection>(id, std::move(socket), game_strand);
    // Nothing of the protocol passes before the handshake: the game hears only plain text.
    if (with_tls) conn->tls = std::make_unique<TlsLink>(*tls, conn->stream.get_executor());
    chat.join(conn->chat);  // no chat from before it came
    conn->max_remainder = config.max_unlogged_remainder;
    if (!key.empty()) ++per_address[key];
    conn->key = key;
    conns.emplace(id, conn);
    game->on_connect(id, std::move(key));
    LOG_DEBUG("conn ", id, ": connected from ", peer.address().to_string(),
              with_tls ? " (TLS)" : "");
    // A connection that has not logged in by then is closed.
    conn->login_timer.expires_after(std::chrono::milliseconds(config.login_timeout_ms));
    conn->login_timer.async_wait([this, conn](const asio::error_code& e) {
      if (e || conn->closed || game->has_session(conn->id)) return;
      std::uint64_t n = 0;
      if (timed_out.hit(steady_ms(), n))
        LOG_INFO("closed connections that did not log in within ", config.login_timeout_ms, " ms (",
                 n, " since the last line)");
      close(conn, "no login in time");
    });
    asio::post(conn->stream.get_executor(), [this, conn] { wait_read(conn); });
  }

  // The messages one read brought, in order; then the connection reads on.
  void on_messages(const ConnPtr& conn, std::vector<std::string> msgs) {
    if (conn->closed) return;
    for (const auto& m : msgs) {
      const std::uint64_t before = game->changes();
      const auto t0 = std::chrono::steady_clock::now();
      game->on_message(conn->id, m, outbox);
      tag_changes(before);
      if (metrics) timed(m.substr(0, m.find('|')), t0, game->changes() != before);
    }
    if (conn->closed) return deliver();
    conn->max_remainder =
        game->has_session(conn->id) ? Framer::kMaxRemainder : config.max_unlogged_remainder;
    // The stream reads on with what it is handed now, in the same post.
    conn->read_on = true;
    list(conn);
    deliver();
  }

  // A request's reply time: now, or when the commit that its replies wait for is done.
  void timed(std::string keyword, std::chrono::steady_clock::time_point t0, bool waits) {
    if (!waits)
      return metrics->request(keyword, std::chrono::duration<double>(
                                           std::chrono::steady_clock::now() - t0)
                                           .count());
    waiting_requests.push_back({game->next_batch(), std::move(keyword), t0});
  }

  // The operator's commands, on the game's strand. One that changes a player answers, and
  // its notices leave, once the change is committed, as any reply that tells of a change.
  void on_admin(const std::vector<std::string>& args, AdminSocket::Reply reply) {
    if (args[0] == "backup") {
      if (args.size() != 2) return reply({false, "backup takes the new file's path"});
      worker->backup(args[1], [reply, path = args[1]](const std::string& error) {
        reply(error.empty() ? AdminAnswer{true, "backup written to " + path + "\n"}
                            : AdminAnswer{false, error});
      });
      return;
    }
    const std::uint64_t before = game->changes();
    std::vector<Outbound> out;
    AdminResult r = run_admin_command(*game, args, out);
    auto finish = [this, r = std::move(r), out = std::move(out), reply]() mutable {
      for (auto& o : out) outbox.push_back(std::move(o));
      deliver();
      for (const ConnId id : r.close) {
        // A copy: close() erases the map's own pointer.
        if (auto it = conns.find(id); it != conns.end()) {
          const ConnPtr c = it->second;
          close(c, "closed by the operator");
        }
      }
      reply({r.ok, r.text});
    };
    if (game->changes() == before) return finish();
    after_commit.push_back({game->next_batch(), std::move(finish)});
    save(/*changes_only=*/true);
  }

  // Replies of a step that changed stored state wait for the batch holding that change, all of
  // them (a reply to another player may tell of it too).
  void tag_changes(std::uint64_t changes_before) {
    const std::uint64_t batch = game->changes() != changes_before ? game->next_batch() : 0;
    outbox_batch.resize(outbox.size(), batch);
  }

  // A reply leaves only once every change it may tell of is committed: the changes of the step
  // that made it, the player's own latest change, and whatever the replies queued before it on
  // the same connection wait for.
  void deliver() {
    outbox_batch.resize(outbox.size(), 0);
    for (std::size_t i = 0; i < outbox.size(); ++i) {
      Outbound& o = outbox[i];
      std::uint64_t batch = outbox_batch[i];
      if (o.to == kBroadcast) {
        if (batch > durable) {
          held_broadcasts.push_back({batch, std::move(o)});
          continue;
        }
        chat.push(o.except, std::move(o.text), steady_ms());
        arm_chat_timer();
        continue;
      }
      auto it = conns.find(o.to);
      if (it == conns.end()) continue;
      Connection& c = *it->second;
      batch = std::max(batch, game->change_batch(o.to));
      if (!c.held.empty()) batch = std::max(batch, c.held.back().first);
      if (batch > durable) {
        if (c.held.empty()) holding.push_back(it->second);
        c.held.emplace_back(batch, std::move(o.text));
        continue;
      }
      c.to_send.append(o.text).push_back(';');
      list(it->second);
    }
    outbox.clear();
    outbox_batch.clear();
    sample_gauges();
    hand_over();
    arm_battle_timer();
    commit_soon();
  }

  void list(const ConnPtr& c) {
    if (c->listed) return;
    c->listed = true;
    dirty_conns.push_back(c);
  }

  // Hands each listed connection what this round made for it, with the chat it may have now,
  // in one piece: its strand writes it with one system call.
  void hand_over() {
    for (auto& c : dirty_conns) {
      c->listed = false;
      if (c->closed) continue;
      take_broadcasts(*c);
      const bool read_on = std::exchange(c->read_on, false);
      if (c->to_send.empty() && !read_on) continue;
      asio::post(c->stream.get_executor(),
                 [this, c, read_on, text = std::move(c->to_send)]() mutable {
                   if (!text.empty()) send(c, std::move(text));
                   if (read_on) wait_read(c);
                 });
      c->to_send.clear();
    }
    dirty_conns.clear();
  }

  // Group commit: while replies are held, the dirty players go to the writer as soon as it is
  // free; what changes meanwhile forms the next batch.
  void commit_soon() {
    if (commit_posted || stopping) return;
    if (holding.empty() && held_broadcasts.empty()) return;
    if (submitted > durable) return;  // on_durable() comes back here
    commit_posted = true;
    // After the handlers already queued, so that one batch takes all they change.
    asio::post(game_strand, [this] {
      commit_posted = false;
      if (submitted == durable && !stopping) save(/*changes_only=*/true);
    });
  }

  // The writer committed the first `n` batches: their replies leave.
  void on_durable(std::uint64_t n) {
    if (n <= durable) return;
    durable = n;
    if (metrics) {
      const auto now = std::chrono::steady_clock::now();
      while (!waiting_requests.empty() && waiting_requests.front().batch <= durable) {
        const auto& w = waiting_requests.front();
        metrics->request(w.keyword, std::chrono::duration<double>(now - w.t0).count());
        waiting_requests.pop_front();
      }
    }
    while (!after_commit.empty() && after_commit.front().first <= durable) {
      auto f = std::move(after_commit.front().second);
      after_commit.pop_front();
      f();
    }
    std::size_t keep = 0;
    for (auto& conn : holding) {
      auto& held = conn->held;
      if (conn->closed) {
        held.clear();
        continue;
      }
      bool any = false;
      while (!held.empty() && held.front().first <= durable) {
        conn->to_send.append(held.front().second).push_back(';');
        held.pop_front();
        any = true;
      }
      if (any) list(conn);
      if (!held.empty()) holding[keep++] = conn;
    }
    holding.resize(keep);
    while (!held_broadcasts.empty() && held_broadcasts.front().first <= durable) {
      Outbound& o = held_broadcasts.front().second;
      chat.push(o.except, std::move(o.text), steady_ms());
      arm_chat_timer();
      held_broadcasts.pop_front();
    }
    hand_over();
    commit_soon();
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
      const std::uint64_t before = game->changes();
      game->tick(outbox);
      tag_changes(before);
      deliver();
    });
  }

  // Appends the chat lines this connection may have now (sessions only).
  void take_broadcasts(Connection& c) {
    if (!game->has_session(c.id)) return chat.skip(c.chat);
    chat.take(c.chat, c.id, steady_ms(), c.to_send);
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
      if (it != conns.end() && chat.due(it->second->chat, now, max_delay)) list(it->second);
    });
    hand_over();
    std::uint64_t oldest_needed = chat.seq() + 1;
    game->for_each_session([&](ConnId id) {
      auto it = conns.find(id);
      if (it != conns.end())
        oldest_needed = std::min(oldest_needed, chat.needed_from(it->second->chat));
    });
    chat.trim(oldest_needed);
    if (!chat.empty()) arm_chat_timer();
  }

  // The game's side of a connection ends; its stream is closed on its own strand.
  void close(const ConnPtr& conn, std::string_view why) {
    if (conn->closed) return;
    forget(*conn, why);
    asio::post(conn->stream.get_executor(), [this, conn] { net_close(conn, {}, false); });
  }

  // The game's side of a closed connection: its session ends and its replies are dropped.
  void forget(Connection& conn, std::string_view why) {
    if (conn.closed) return;
    conn.closed = true;
    if (metrics) metrics->connection_closed(close_reason(why));
    LOG_DEBUG("conn ", conn.id, ": closed (", why, ")");
    if (!conn.key.empty()) {
      auto it = per_address.find(conn.key);
      if (it != per_address.end() && --it->second == 0) per_address.erase(it);
    }
    conn.login_timer.cancel();
    conn.held.clear();
    conn.to_send.clear();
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

  // `changes_only`: the players whose replies wait; cultivation progress waits for the timer.
  void save(bool changes_only = false) {
    auto batch = game->take_dirty(changes_only);
    if (batch.empty()) return;
    LOG_DEBUG("saving ", batch.size(), " players");
    ++submitted;
    worker->submit(std::move(batch));
  }

  void shutdown() {
    if (stopping) return;
    stopping = true;
    LOG_INFO("shutting down: ", conns.size(), " connections, ", game->session_count(), " sessions");
    asio::error_code ignore;
    acceptor.close(ignore);
    tls_acceptor.close(ignore);
    if (admin) admin->close();
    if (metrics) metrics->close();
    accept_retry.cancel();
    save_timer.cancel();
    chat_timer.cancel();
    battle_timer.cancel();
    signals.cancel();
    // What is committed by now may still be told: wait for the writer, then release.
    save();
    worker->flush();
    on_durable(worker->durable());
    chat_tick(true);
    game->on_shutdown();
    std::vector<ConnPtr> all;
    all.reserve(conns.size());
    for (auto& [id, c] : conns) all.push_back(c);
    for (auto& c : all) forget(*c, "server shutting down");
    save();
    if (all.empty()) return io.stop();
    // Each stream is offered what is still queued for it, without waiting, and closed on its
    // strand; the last one stops the threads.
    auto left = std::make_shared<std::atomic<std::size_t>>(all.size());
    for (auto& c : all) {
      asio::post(c->stream.get_executor(), [this, c, left] {
        if (!c->net_closed) {
          if (c->tls && c->tls->established() && !c->out.empty() && c->tls->write(c->out))
            c->out.clear();
          flush_now(*c);
        }
        net_close(c, {}, false);
        if (left->fetch_sub(1) == 1) io.stop();
      });
    }
  }

  // ---------------------------------------------------------------- a connection's strand

  void wait_read(const ConnPtr& conn) {
    if (conn->net_closed) return;
    conn->stream.async_wait(tcp::socket::wait_read,
                            [this, conn](const asio::error_code& ec) { on_readable(conn, ec); });
  }

  // Drains what the stream holds, a chunk at a time, into complete messages for the game.
  void on_readable(const ConnPtr& conn, const asio::error_code& ec) {
    if (conn->net_closed) return;
    if (ec) return net_close(conn, ec.message());
    thread_local std::array<char, kReadChunk> buf;
    std::vector<std::string> msgs;
    std::string why;
    for (int round = 0; round < 16 && why.empty(); ++round) {
      asio::error_code rec;
      const std::size_t n = conn->stream.read_some(asio::buffer(buf), rec);
      if (rec == asio::error::would_block || rec == asio::error::try_again) break;
      if (rec) {
        why = rec == asio::error::eof ? "closed by peer" : rec.message();
        break;
      }
      const std::size_t cap = conn->max_remainder;
      conn->framer.set_max_remainder(cap);
      const auto frame = [&](std::string_view bytes) {
        return conn->framer.feed(bytes, [&](std::string_view m) {
          if (valid_utf8(m)) return msgs.emplace_back(m), void();
          ++conn->bad_utf8;
          if (conn->bad_utf8 <= 10 || conn->bad_utf8 % 100 == 0)
            LOG_WARN("conn ", conn->id, ": dropped a message that is not valid UTF-8 (", m.size(),
                     " bytes)");
        });
      };
      const std::string_view bytes(buf.data(), n);
      bool ok = true;
      if (conn->tls) {
        // Over TLS the records go in and the plain text they complete is framed.
        const auto plain = [&](std::string_view text) { ok = ok && frame(text); };
        ok = conn->tls->feed(bytes, plain) && ok;
      } else {
        ok = frame(bytes);
      }
      if (!ok) {
        why = conn->tls && !conn->tls->error().empty()
                  ? conn->tls->error()
                  : "unterminated message over " + std::to_string(cap) + " bytes";
        break;
      }
      count_input(*conn);
      // All connections' unfinished input together is capped too; a connection that holds
      // only a little is never the one dropped for it.
      if (buffered_input > config.max_buffered_input &&
          conn->input_counted > config.max_unlogged_remainder) {
        why = "input buffers of the server are full";
        break;
      }
      if (n < buf.size()) break;
    }
    const bool handed = !msgs.empty();
    if (handed) {
      // The game has the stream read on once it has handled these: one batch at a time.
      asio::post(game_strand, [this, conn, msgs = std::move(msgs)]() mutable {
        on_messages(conn, std::move(msgs));
      });
    }
    if (conn->tls && !conn->tls->wire().empty()) {
      // The handshake's replies, or the alert before a close.
      if (why.empty())
        start_write(conn);
      else
        flush_now(*conn);
    }
    if (!why.empty()) return net_close(conn, why);
    if (!handed) wait_read(conn);
  }

  // Offers what is queued for the stream without waiting (before a close).
  static void flush_now(Connection& c) {
    std::string& wire = c.tls ? c.tls->wire() : c.out;
    if (wire.empty()) return;
    asio::error_code ignore;
    c.stream.write_some(asio::buffer(wire), ignore);
  }

  void count_input(Connection& c) {
    const std::size_t now = c.net_closed ? 0 : c.framer.pending();
    if (now >= c.input_counted)
      buffered_input += now - c.input_counted;
    else
      buffered_input -= c.input_counted - now;
    c.input_counted = now;
  }

  void send(const ConnPtr& conn, std::string text) {
    if (conn->net_closed) return;
    if (conn->out.empty())
      conn->out = std::move(text);
    else
      conn->out.append(text);
    start_write(conn);
  }

  // Writes what is queued without waiting; what the stream does not take now waits for it to
  // become writable.
  void start_write(const ConnPtr& conn) {
    if (conn->net_closed) return;
    // Over TLS the queue is encrypted as it is written, once the handshake is done.
    if (conn->tls && conn->tls->established() && !conn->out.empty()) {
      if (!conn->tls->write(conn->out)) return net_close(conn, conn->tls->error());
      conn->out.clear();
    }
    std::string& wire = conn->tls ? conn->tls->wire() : conn->out;
    // A peer that never reads must not grow its queue past the limit.
    if (conn->out.size() + (conn->tls ? wire.size() : 0) > config.max_outbound_bytes)
      return net_close(conn, "peer reads too slowly (outbound queue over limit)");
    if (conn->writing_now || wire.empty()) return;
    asio::error_code ec;
    std::size_t n = conn->stream.write_some(asio::buffer(wire), ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
      n = 0;
    } else if (ec) {
      return net_close(conn, ec.message());
    }
    wire.erase(0, n);
    if (wire.empty()) return;
    conn->writing_now = true;
    conn->stream.async_wait(tcp::socket::wait_write, [this, conn](const asio::error_code& e) {
      conn->writing_now = false;
      if (conn->net_closed) return;
      if (e) return net_close(conn, e.message());
      start_write(conn);
    });
  }

  // Closes the stream; `tell_game`: the game's side learns of it on its strand (after any
  // messages handed over before).
  void net_close(const ConnPtr& conn, std::string why, bool tell_game = true) {
    if (conn->net_closed) return;
    conn->net_closed = true;
    if (tell_game && why != "closed by peer" && why.find("reset") == std::string::npos)
      LOG_INFO("conn ", conn->id, ": dropped: ", why);
    count_input(*conn);
    asio::error_code ignore;
    conn->stream.shutdown(tcp::socket::shutdown_both, ignore);
    conn->stream.close(ignore);
    if (tell_game)
      asio::post(game_strand, [this, conn, why = std::move(why)] { forget(*conn, why); });
  }

  ServerConfig config;
  int threads;
  asio::io_context io;
  asio::strand<asio::io_context::executor_type> game_strand;
  SystemClock clock;
  std::unique_ptr<Store> store_ptr;
  std::unique_ptr<Game> game;
  std::unique_ptr<PersistWorker> worker;
  std::unique_ptr<asio::ssl::context> tls;  // set when the TLS listener is on
  tcp::acceptor acceptor;
  tcp::acceptor tls_acceptor;
  asio::steady_timer accept_retry;
  asio::steady_timer save_timer;
  asio::steady_timer chat_timer;
  asio::steady_timer battle_timer;
  asio::signal_set signals;
  tcp::endpoint bound;      // of the plain listener, when on
  tcp::endpoint tls_bound;  // of the TLS listener, when on
  // The rest belongs to the game's strand, but for buffered_input.
  std::unordered_map<ConnId, ConnPtr> conns;
  std::vector<ConnPtr> dirty_conns;  // connections with something to hand over this round
  std::vector<Outbound> outbox;
  std::vector<std::uint64_t> outbox_batch;  // per outbox entry: the batch it waits for, or 0
  std::vector<ConnPtr> holding;             // connections with held replies
  std::deque<std::pair<std::uint64_t, Outbound>> held_broadcasts;
  std::unique_ptr<Metrics> metrics;    // --metrics; null when off
  std::unique_ptr<AdminSocket> admin;  // --admin-socket; null when off
  struct WaitingRequest {
    std::uint64_t batch;
    std::string keyword;
    std::chrono::steady_clock::time_point t0;
  };
  std::deque<WaitingRequest> waiting_requests;  // their reply time ends at their commit
  std::deque<std::pair<std::uint64_t, std::function<void()>>> after_commit;
  std::uint64_t submitted = 0;  // save batches handed to the writer
  std::uint64_t durable = 0;    // of those, the ones committed
  bool commit_posted = false;
  ChatFanout chat;
  std::unordered_map<std::string, std::size_t> per_address;  // open connections by limit key
  std::atomic<std::size_t> buffered_input{0};  // unfinished input held by all connections
  int accept_backoff_ms = 0;
  Sparse accept_failed;
  Sparse refused_total;
  Sparse refused_address;
  Sparse timed_out;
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

namespace {
std::string text_of(const tcp::endpoint& ep) {
  if (ep.port() == 0) return "";
  const auto a = ep.address();
  const std::string host = a.is_v6() ? "[" + a.to_string() + "]" : a.to_string();
  return host + ":" + std::to_string(ep.port());
}
}  // namespace

std::uint16_t Server::port() const {
  return impl_->bound.port();
}

std::uint16_t Server::metrics_port() const {
  return impl_->metrics ? impl_->metrics->port() : 0;
}

std::string Server::endpoint_text() const {
  return text_of(impl_->bound);
}
std::uint16_t Server::tls_port() const {
  return impl_->tls_bound.port();
}
std::string Server::tls_endpoint_text() const {
  return text_of(impl_->tls_bound);
}

void Server::run() {
  impl_->ran = true;
  asio::post(impl_->game_strand, [impl = impl_.get()] { impl->start(); });
  std::vector<std::thread> pool;
  for (int i = 1; i < impl_->threads; ++i) pool.emplace_back([impl = impl_.get()] { impl->io.run(); });
  impl_->io.run();
  for (auto& t : pool) t.join();
  // Whatever the game thread queued is committed before run() returns.
  impl_->worker->stop();
  LOG_INFO("shutdown complete: ", impl_->worker->commits(), " commits, ", impl_->worker->failures(),
           " failed");
}

void Server::stop() {
  asio::post(impl_->game_strand, [impl = impl_.get()] { impl->shutdown(); });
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
