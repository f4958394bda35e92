// load_server: a load test of xiuxian-server on loopback.
//
// Opens N connections to 127.0.0.1, logs each in, then has every player send one request
// per interval (cultivation, and a small share of chat) and measures the reply latency: from
// the send of "xiulian" to its "xiulian"/"bushi" reply, and from the send of "lt_send" to
// the sender's own copy of the "chat" broadcast. Reports requests per second, p50/p99, and
// the server's CPU and peak memory from /proc. The server must run with --fast (the pace
// check would otherwise answer most requests "bushi" — still a reply, but not the real work).
//
//   load_server --server build-release/bin/xiuxian-server   (starts its own, on port 0)
//   load_server --connect 127.0.0.1:7799 --server-pid PID   (an already running one)
//   load_server --server BIN --server-cpus 8-11 --server-arg --threads=4   (pinned, with flags)
//
// Every request has its own answer, so the same tool also measures bench/echo_server.cpp (the
// reference): --echo starts BIN without the server's flags. --min-reply-rate R fails the run
// (exit 3) when fewer than R replies a second came back.
//
// All traffic goes to 127.0.0.1 only. The run is bounded in time and stops by itself.
#include <arpa/inet.h>
#include <sched.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <queue>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Filled by main alone and then read by all workers through a const reference, so it must not
// change once they run. A port or server_pid of 0 means not known: main takes them from the
// command line or from the server it starts.
struct Options {
  std::string server_bin;
  std::uint16_t port = 0;
  pid_t server_pid = 0;
  int players = 2000;
  // Sending does not wait for replies, so this and the player count fix the offered load: 2000
  // players at 100 ms make 20,000 requests a second.
  int interval_ms = 100;
  int warmup_s = 3;
  int duration_s = 20;
  int chat_permille = 10;  // 1% of the requests are chat
  int threads = 4;
  std::string server_cpus;               // e.g. "8-11": the server's CPU affinity
  std::vector<std::string> server_args;  // more flags for the server
  bool echo = false;                     // BIN is the echo reference, not xiuxian-server
  std::string db;                        // an existing database to copy and serve
};

// "8-11" or "2,3,5-6" as a CPU set; false when malformed.
bool parse_cpus(const std::string& text, cpu_set_t& set) {
  CPU_ZERO(&set);
  std::stringstream in(text);
  std::string part;
  bool any = false;
  // For "2,3,5-6" the part "2" has no dash, so hi stays at lo and one CPU is set; "5-6" reads lo
  // 5, the dash and hi 6 and sets both. An empty list leaves any false and is refused.
  while (std::getline(in, part, ',')) {
    int lo = 0, hi = 0;
    char dash = 0;
    std::stringstream p(part);
    if (!(p >> lo)) return false;
    hi = lo;
    if (p >> dash && !(dash == '-' && p >> hi)) return false;
    if (lo < 0 || hi < lo || hi >= CPU_SETSIZE) return false;
    for (int c = lo; c <= hi; ++c) CPU_SET(c, &set);
    any = true;
  }
  return any;
}

void usage() {
  std::fprintf(stderr,
               "usage: load_server (--server BIN | --connect 127.0.0.1:PORT --server-pid PID)\n"
               "                   [--players N] [--interval-ms MS] [--warmup S] [--duration S]\n"
               "                   [--chat-permille K] [--threads T] [--server-cpus LIST]\n"
               "                   [--server-arg ARG]... [--echo] [--db FILE]\n");
}

// Each player costs a descriptor, so the soft limit goes up to the hard one, which needs no
// privilege. main calls this before the fork, so a server it starts inherits the raised limit as
// well.
void raise_nofile() {
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);
  }
}

// --- the server's figures from /proc ---------------------------------------------------------

double proc_cpu_seconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The second field is the command name in parentheses and may itself hold blanks or parentheses,
  // so fields are counted from the last ')'.
  const auto close = s.rfind(')');
  if (close == std::string::npos) return 0;
  // Skipping ") " puts the stream at field 3, the process state, which is why the loop below
  // counts from 3. Fields 14 and 15 are user and system time.
  std::istringstream in(s.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && in >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  // Both times are in clock ticks summed over the process's threads: at 100 ticks a second, 250
  // ticks are 2.5 s. An unreadable file gives 0. main uses the difference of two readings.
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The key is passed with its colon, as "VmRSS:"; the value starts after it and a tab, and atol
// stops at the blank before "kB". Returns -1 when the line is not found, for instance because the
// process is gone.
long proc_status_kb(pid_t pid, const char* key) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const std::size_t n = std::strlen(key);
  while (std::getline(f, line))
    if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n + 1);
  return -1;
}

// --- connections -----------------------------------------------------------------------------

struct Pending {
  bool chat;
  Clock::time_point sent;
};

// One player's connection, touched only by the worker that holds it, so it needs no lock. in keeps
// the unfinished tail of the last read, out what the socket has not taken yet, and fd is -1 when
// the connection failed or was closed by the server.
struct Conn {
  int fd = -1;
  int index = 0;
  std::string in;
  std::string out;
  std::string password;
  std::string id;
  bool logged_in = false;
  Clock::time_point next_send;
  // Replies carry no request number, so one is matched to the front of its queue. This relies on
  // the server answering one player's requests of a kind in the order they were sent.
  std::deque<Pending> xiulian;  // sent, not answered, oldest first
  std::deque<Pending> chats;
  std::uint64_t chat_seq = 0;
};

// Each worker writes to a Stats of its own without locking; main adds them up after joining the
// threads.
struct Stats {
  std::vector<std::uint32_t> lat_cult_us;
  std::vector<std::uint32_t> lat_chat_us;
  std::vector<std::uint32_t> lat_deliver_us;  // chat to the other players, sampled
  std::uint64_t sent = 0;
  std::uint64_t replies = 0;
  std::uint64_t bushi = 0;
  std::uint64_t chats_received = 0;
  std::uint64_t other = 0;
  std::uint64_t errors = 0;
};

// Workers add to this as login replies arrive, and main polls it. The flags below go the other
// way: main sets g_send after the login phase, holds g_measure true for the measured window only,
// and sets g_stop to end the workers.
std::atomic<int> g_logged_in{0};
std::atomic<bool> g_measure{false};
std::atomic<bool> g_send{false};
std::atomic<bool> g_stop{false};

int connect_loopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The socket is still blocking here, so the connection is made or refused before the function
  // returns. It turns non-blocking afterwards, which the read and send loops need to stop at
  // EAGAIN.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  // Without TCP_NODELAY a small request could be held back until earlier data is acknowledged, and
  // that wait would show up as server latency.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

// Sends as much as the socket takes. On EAGAIN the rest stays in c.out, and the next request is
// appended behind it, so the byte order holds.
void flush_out(Conn& c, Stats& st) {
  while (!c.out.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return, which is counted
    // below, instead of a SIGPIPE.
    const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
    if (n > 0) {
      c.out.erase(0, static_cast<std::size_t>(n));
    } else {
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      ++st.errors;
      c.out.clear();
      return;
    }
  }
}

void on_message(Conn& c, std::string_view m, Stats& st) {
  const auto bar = m.find('|');
  const std::string_view kw = m.substr(0, bar);
  const auto now = Clock::now();
  // Takes the oldest pending request as the one answered. A reply with nothing pending is ignored.
  // The queue is popped outside the measured window too, or later replies would be matched to the
  // wrong request; only the latency sample depends on g_measure.
  auto record = [&](std::deque<Pending>& q, std::vector<std::uint32_t>& lat) {
    if (q.empty()) return;
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(now - q.front().sent).count();
    q.pop_front();
    ++st.replies;
    if (g_measure.load(std::memory_order_relaxed)) lat.push_back(static_cast<std::uint32_t>(us));
  };
  if (kw == "xiulian") {
    record(c.xiulian, st.lat_cult_us);
  } else if (kw == "bushi") {
    // A refusal also answers a cultivation request, so it takes its entry off the same queue and
    // its latency counts among the cultivation figures.
    ++st.bushi;
    record(c.xiulian, st.lat_cult_us);
  } else if (kw == "chat") {
    ++st.chats_received;
    // chat|name|text|level, the text "c<index>-<seq>-<sent, steady clock microseconds>".
    const std::string own_prefix = "|c" + std::to_string(c.index) + "-";
    // For player 7 the prefix is "|c7-": the bar ties it to the start of a field and the dash
    // keeps it from matching player 70.
    if (m.find(own_prefix) != std::string_view::npos) {
      if (!c.chats.empty()) record(c.chats, st.lat_chat_us);
    } else if (g_measure.load(std::memory_order_relaxed) && (st.chats_received % 16) == 0) {
      // In "chat|name|c7-3-5000000|12" t2 and t3 are the bars around the text, and what follows
      // the text's last dash, 5000000, is the send time. Sender and receiver are threads of this
      // process and share the steady clock, so the difference is the delivery time.
      const auto t2 = m.find('|', bar + 1);
      const auto t3 = t2 == std::string_view::npos ? t2 : m.find('|', t2 + 1);
      const std::string_view text =
          t3 == std::string_view::npos ? std::string_view() : m.substr(t2 + 1, t3 - t2 - 1);
      const auto dash = text.rfind('-');
      if (dash != std::string_view::npos) {
        const long long sent_us = std::atoll(std::string(text.substr(dash + 1)).c_str());
        const long long now_us =
            std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
        // Text that does not end in a number gives 0 from atoll and is left out.
        if (sent_us > 0 && now_us >= sent_us)
          st.lat_deliver_us.push_back(static_cast<std::uint32_t>(now_us - sent_us));
      }
    }
  } else if (kw == "login") {
    // login|password|name|level|id|jy|auto
    std::vector<std::string_view> f;
    std::size_t s = 0;
    for (;;) {
      const auto q = m.find('|', s);
      f.push_back(m.substr(s, q == std::string_view::npos ? std::string_view::npos : q - s));
      if (q == std::string_view::npos) break;
      s = q + 1;
    }
    // The id is the fifth field, so a shorter reply does not count as a login, and the player then
    // sends no requests. The echo's "login|load0|1.2|0|0" has just five: password "load0", id "0".
    if (f.size() >= 5) {
      c.password = std::string(f[1]);
      c.id = std::string(f[4]);
      c.logged_in = true;
      g_logged_in.fetch_add(1);
    }
  } else {
    ++st.other;
  }
}

void read_conn(Conn& c, Stats& st) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
    if (n > 0) {
      c.in.append(buf, static_cast<std::size_t>(n));
      std::size_t start = 0;
      for (;;) {
        const auto p = c.in.find(';', start);
        if (p == std::string::npos) break;
        // The view points into c.in, which must therefore stay unchanged until the loop is done;
        // the handled part is erased once afterwards. Empty messages between two semicolons are
        // skipped.
        if (p > start) on_message(c, std::string_view(c.in).substr(start, p - start), st);
        start = p + 1;
      }
      c.in.erase(0, start);
      // A read that did not fill the buffer has most likely emptied the socket, so the extra recv
      // is saved. Epoll is level-triggered here and reports the socket again if bytes remain.
      if (static_cast<std::size_t>(n) < sizeof buf) return;
    } else if (n == 0) {
      ++st.errors;
      ::close(c.fd);
      // Marks the connection dead: the worker tests fd before it reads, sends or closes, as the
      // number may be reused by the system.
      c.fd = -1;
      return;
    } else {
      if (errno != EAGAIN && errno != EWOULDBLOCK) ++st.errors;
      return;
    }
  }
}

// Runs players first to first + count - 1 on one thread: connects them and sends their logins,
// reads replies until g_send is set, then also sends requests on schedule until g_stop.
void worker(const Options& opt, int first, int count, Stats& st, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<Conn> conns(static_cast<std::size_t>(count));
  const int ep = ::epoll_create1(EPOLL_CLOEXEC);
  for (int i = 0; i < count; ++i) {
    Conn& c = conns[static_cast<std::size_t>(i)];
    c.index = first + i;
    c.fd = connect_loopback(opt.port);
    if (c.fd < 0) {
      ++st.errors;
      continue;
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    // The position in conns, not the player's index. conns keeps its size from here on, so
    // positions and references stay valid.
    ev.data.u32 = static_cast<std::uint32_t>(i);
    ::epoll_ctl(ep, EPOLL_CTL_ADD, c.fd, &ev);
    c.out = "login|load" + std::to_string(c.index) + "|1.2;";
    flush_out(c, st);
  }
  // In microseconds: an interval of 100 ms gives offsets from 0 to 99,999, so the players do not
  // all send at once.
  std::uniform_int_distribution<int> offset(0, opt.interval_ms * 1000 - 1);
  std::uniform_int_distribution<int> permille(0, 999);
  bool scheduled = false;
  // The connections by their next send, earliest first: a loop looks only at those due.
  using Due = std::pair<Clock::time_point, int>;
  std::priority_queue<Due, std::vector<Due>, std::greater<Due>> due;
  std::vector<epoll_event> events(256);
  while (!g_stop.load()) {
    // The 1 ms timeout bounds how long a due send or g_stop waits when no replies arrive.
    const int n = ::epoll_wait(ep, events.data(), static_cast<int>(events.size()), 1);
    for (int k = 0; k < n; ++k) {
      Conn& c = conns[events[static_cast<std::size_t>(k)].data.u32];
      if (c.fd >= 0) read_conn(c, st);
    }
    if (!g_send.load(std::memory_order_relaxed)) continue;
    const auto now = Clock::now();
    if (!scheduled) {
      scheduled = true;  // spread the players over the interval
      for (int i = 0; i < count; ++i) {
        Conn& c = conns[static_cast<std::size_t>(i)];
        c.next_send = now + std::chrono::microseconds(offset(rng));
        due.push({c.next_send, i});
      }
    }
    while (!due.empty() && due.top().first <= now) {
      Conn& c = conns[static_cast<std::size_t>(due.top().second)];
      due.pop();
      // A dead connection is not pushed again and so drops out of the schedule.
      if (c.fd < 0) continue;
      // Counted from the planned time, not from now, so small delays do not add up: due at 100 ms
      // and handled at 101, the next is still due at 200.
      c.next_send += std::chrono::milliseconds(opt.interval_ms);
      // After a longer stall the missed sends are dropped instead of sent in a burst: due at 100
      // ms but handled at 250, 200 has passed, so the next is at 350.
      if (c.next_send < now) c.next_send = now + std::chrono::milliseconds(opt.interval_ms);
      due.push({c.next_send, c.index - first});
      // Tested after rescheduling, so a player whose login reply comes late still joins in at its
      // next turn.
      if (!c.logged_in) continue;
      if (permille(rng) < opt.chat_permille) {
        const long long us =
            std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
        // The text carries the player's index, a sequence number and the send time, which
        // on_message reads back to tell its own copy from others and to time the delivery.
        c.out += "lt_send|c" + std::to_string(c.index) + "-" + std::to_string(++c.chat_seq) + "-" +
                 std::to_string(us) + "|" + c.password + "|" + c.id + ";";
        c.chats.push_back({true, now});
      } else {
        c.out += "xiulian||" + c.password + "|" + c.id + ";";
        // now was taken before this batch of sends, so time spent on the players ahead in the
        // batch counts as latency too.
        c.xiulian.push_back({false, now});
      }
      ++st.sent;
      flush_out(c, st);
    }
  }
  for (auto& c : conns)
    if (c.fd >= 0) ::close(c.fd);
  ::close(ep);
}

std::uint32_t pct(std::vector<std::uint32_t>& v, double p) {
  if (v.empty()) return 0;
  // The rank is rounded down: with 200 samples p99 is 0.99 * 199 = 197.01, so index 197 of the
  // sorted order. nth_element reorders v just enough to put that value in place, which is why v is
  // not const.
  const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
  return v[k];
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--server")
      opt.server_bin = next();
    else if (a == "--connect") {
      const std::string v = next();
      // rfind with position 0 tests for a prefix; the port starts after its 10 characters.
      if (v.rfind("127.0.0.1:", 0) != 0) {
        std::fprintf(stderr, "load_server: only 127.0.0.1 is allowed\n");
        return 2;
      }
      opt.port = static_cast<std::uint16_t>(std::atoi(v.c_str() + 10));
    } else if (a == "--server-pid")
      opt.server_pid = std::atoi(next().c_str());
    else if (a == "--players")
      opt.players = std::atoi(next().c_str());
    else if (a == "--interval-ms")
      opt.interval_ms = std::atoi(next().c_str());
    else if (a == "--warmup")
      opt.warmup_s = std::atoi(next().c_str());
    else if (a == "--duration")
      opt.duration_s = std::atoi(next().c_str());
    else if (a == "--chat-permille")
      opt.chat_permille = std::atoi(next().c_str());
    else if (a == "--threads")
      opt.threads = std::atoi(next().c_str());
    else if (a == "--server-cpus")
      opt.server_cpus = next();
    else if (a == "--server-arg")
      opt.server_args.push_back(next());
    else if (a == "--echo")
      opt.echo = true;
    else if (a == "--db")
      opt.db = next();
    else {
      usage();
      return a == "--help" ? 0 : 2;
    }
  }
  // With --connect the process id is required as well, because CPU time and memory are read from
  // /proc under it.
  if ((opt.server_bin.empty() && (opt.port == 0 || opt.server_pid == 0)) || opt.players < 1 ||
      opt.interval_ms < 1 || opt.threads < 1 || opt.duration_s < 1 || opt.duration_s > 600) {
    usage();
    return 2;
  }
  raise_nofile();
  std::signal(SIGPIPE, SIG_IGN);

  // Start our own server on an ephemeral loopback port, with a throw-away database.
  std::filesystem::path tmp;
  pid_t child = 0;
  std::thread drain;
  Clock::time_point start_t{};
  double start_s = 0;
  if (!opt.server_bin.empty()) {
    // The process id in the name keeps two runs at the same time apart.
    tmp = std::filesystem::temp_directory_path() / ("xxs-load-" + std::to_string(::getpid()));
    std::filesystem::create_directories(tmp);
    int pipefd[2];
    if (::pipe(pipefd) != 0) return 1;
    cpu_set_t cpus;
    if (!opt.server_cpus.empty() && !parse_cpus(opt.server_cpus, cpus)) {
      std::fprintf(stderr, "load_server: --server-cpus '%s' is not a CPU list\n",
                   opt.server_cpus.c_str());
      return 2;
    }
    const std::string db = (tmp / "load.db").string();
    // The server works on the copy, so the given database is left as it was.
    if (!opt.db.empty()) std::filesystem::copy_file(opt.db, db);
    std::vector<std::string> args{opt.server_bin};
    if (!opt.echo) {
      for (const char* a : {"--listen", "127.0.0.1:0", "--db", db.c_str(), "--fast",
                            "--exempt-loopback", "--log-level", "warn"})
        args.emplace_back(a);
      args.insert(args.end(), opt.server_args.begin(), opt.server_args.end());
    }
    // These pointers lead into the strings of args, which must not change before execv. The
    // closing null pointer marks the end of the list for it.
    std::vector<char*> argv_c;
    for (auto& a : args) argv_c.push_back(a.data());
    argv_c.push_back(nullptr);
    start_t = Clock::now();
    // The child gets the pipe's write end as its stderr, where the parent looks for the port the
    // server chose.
    child = ::fork();
    if (child == 0) {
      ::dup2(pipefd[1], 2);
      ::close(pipefd[0]);
      ::close(pipefd[1]);
      // Set in the child, so only the server is pinned; the affinity survives execv and passes to
      // its threads.
      if (!opt.server_cpus.empty()) ::sched_setaffinity(0, sizeof cpus, &cpus);
      ::execv(opt.server_bin.c_str(), argv_c.data());
      // Reached only if execv failed. _Exit leaves without running the exit handlers or flushing
      // the stdio buffers copied from the parent.
      std::_Exit(127);
    }
    ::close(pipefd[1]);
    // The parent has closed its own write end, so a server that exits early gives end of file
    // here, and the loop below ends with port still 0.
    FILE* err = ::fdopen(pipefd[0], "r");
    char line[1024];
    while (opt.port == 0 && std::fgets(line, sizeof line, err)) {
      unsigned p = 0;
      if (std::sscanf(line, "listening on 127.0.0.1:%u", &p) == 1)
        opt.port = static_cast<std::uint16_t>(p);
    }
    if (opt.port == 0) {
      std::fprintf(stderr, "load_server: the server did not start\n");
      return 1;
    }
    start_s = std::chrono::duration<double>(Clock::now() - start_t).count();
    opt.server_pid = child;
    // Someone has to keep reading the pipe, or the server would block on its log output once the
    // pipe is full. The thread ends at end of file, when the server has exited.
    drain = std::thread([err] {
      char l[1024];
      while (std::fgets(l, sizeof l, err)) std::fputs(l, stderr);
      std::fclose(err);
    });
  }

  std::printf(
      "load_server: %d players, one request each %d ms (%.1f%% chat), %d threads, "
      "server pid %d on 127.0.0.1:%u\n",
      opt.players, opt.interval_ms, opt.chat_permille / 10.0, opt.threads,
      static_cast<int>(opt.server_pid), opt.port);
  std::fflush(stdout);

  // Sized once before the threads start, since each holds a reference to its element.
  std::vector<Stats> stats(static_cast<std::size_t>(opt.threads));
  std::vector<std::thread> threads;
  // Rounded up: 10 players on 4 threads give 3, 3, 3 and 1. With 5 players it is 2, 2 and 1, and
  // the fourth thread's count is -1, so it is not started.
  const int per = (opt.players + opt.threads - 1) / opt.threads;
  const auto t_login = Clock::now();
  for (int t = 0; t < opt.threads; ++t) {
    const int first = t * per;
    const int count = std::min(per, opt.players - first);
    if (count <= 0) break;
    threads.emplace_back(worker, std::cref(opt), first, count,
                         std::ref(stats[static_cast<std::size_t>(t)]),
                         1234u + static_cast<unsigned>(t));
  }
  // After 30 seconds the run goes on with the players that did log in; the line printed below
  // shows how many.
  while (g_logged_in.load() < opt.players && Clock::now() - t_login < std::chrono::seconds(30))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const double login_s = std::chrono::duration<double>(Clock::now() - t_login).count();
  std::printf("logged in: %d of %d in %.2f s\n", g_logged_in.load(), opt.players, login_s);

  g_send = true;
  std::this_thread::sleep_for(std::chrono::seconds(opt.warmup_s));
  const double cpu0 = proc_cpu_seconds(opt.server_pid);
  const auto t0 = Clock::now();
  g_measure = true;
  std::this_thread::sleep_for(std::chrono::seconds(opt.duration_s));
  g_measure = false;
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const double cpu1 = proc_cpu_seconds(opt.server_pid);
  // The peak covers the server's whole life, logins and warm-up included. Both values must be read
  // while the process still exists, so before it is stopped below.
  const long hwm = proc_status_kb(opt.server_pid, "VmHWM:");
  const long rss = proc_status_kb(opt.server_pid, "VmRSS:");
  g_stop = true;
  // Only after the join are the workers' figures complete and free to read without a lock.
  for (auto& t : threads) t.join();

  Stats all;
  for (auto& s : stats) {
    all.lat_cult_us.insert(all.lat_cult_us.end(), s.lat_cult_us.begin(), s.lat_cult_us.end());
    all.lat_chat_us.insert(all.lat_chat_us.end(), s.lat_chat_us.begin(), s.lat_chat_us.end());
    all.lat_deliver_us.insert(all.lat_deliver_us.end(), s.lat_deliver_us.begin(),
                              s.lat_deliver_us.end());
    all.sent += s.sent;
    all.replies += s.replies;
    all.bushi += s.bushi;
    all.chats_received += s.chats_received;
    all.errors += s.errors;
  }
  std::vector<std::uint32_t> both = all.lat_cult_us;
  both.insert(both.end(), all.lat_chat_us.begin(), all.lat_chat_us.end());
  // Counts replies that arrived inside the measured window, since only those left a latency
  // sample. The chat messages received are counted from the warm-up on, so they are divided by the
  // longer time.
  const double rps = static_cast<double>(both.size()) / wall;

  std::printf(
      "measured %.1f s: %.0f replies/s (%zu cultivation, %zu chat), %llu bushi, "
      "%.0f chat messages delivered/s, %llu errors\n",
      wall, rps, all.lat_cult_us.size(), all.lat_chat_us.size(),
      static_cast<unsigned long long>(all.bushi),
      static_cast<double>(all.chats_received) / (wall + opt.warmup_s + 0.0),
      static_cast<unsigned long long>(all.errors));
  const double p50 = pct(both, 0.50) / 1000.0, p99 = pct(both, 0.99) / 1000.0;
  std::printf("reply latency, all requests: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", p50, p99,
              both.empty() ? 0.0 : *std::max_element(both.begin(), both.end()) / 1000.0);
  std::printf(
      "  cultivation: p50 %.2f ms, p99 %.2f ms; chat (own copy of the broadcast): "
      "p50 %.2f ms, p99 %.2f ms\n",
      pct(all.lat_cult_us, 0.5) / 1000.0, pct(all.lat_cult_us, 0.99) / 1000.0,
      pct(all.lat_chat_us, 0.5) / 1000.0, pct(all.lat_chat_us, 0.99) / 1000.0);
  std::printf(
      "  chat delivery to the other players (batched by design, sampled): p50 %.2f ms, "
      "p99 %.2f ms\n",
      pct(all.lat_deliver_us, 0.5) / 1000.0, pct(all.lat_deliver_us, 0.99) / 1000.0);
  // CPU seconds per second of wall time: 30 s used in a 20 s window are 1.5 cores, printed as
  // 150%.
  const double cores = (cpu1 - cpu0) / wall;
  std::printf("server CPU: %.1f%% of one core; memory: peak %.1f MB, now %.1f MB\n", cores * 100.0,
              hwm / 1024.0, rss / 1024.0);
  if (start_s > 0) std::printf("server start-up (to listening): %.3f s\n", start_s);
  // One line for scripts: bench/server_figures.sh reads it.
  std::printf(
      "RESULT players=%d offered=%.0f replies_per_s=%.0f p50_ms=%.3f p99_ms=%.3f cpu_cores=%.2f "
      "peak_mb=%.1f rss_mb=%.1f start_s=%.3f logged_in=%d errors=%llu\n",
      opt.players, 1000.0 / opt.interval_ms * opt.players, rps, p50, p99, cores, hwm / 1024.0,
      rss / 1024.0, start_s, g_logged_in.load(), static_cast<unsigned long long>(all.errors));
  std::fflush(stdout);

  // Only a server started here is stopped; one given with --connect keeps running. The order
  // matters: the server's exit closes the pipe, which lets the drain thread finish, and its
  // directory is removed once it no longer uses the database.
  if (child > 0) {
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (drain.joinable()) drain.join();
    std::error_code ec;
    std::filesystem::remove_all(tmp, ec);
  }
  return 0;
}
