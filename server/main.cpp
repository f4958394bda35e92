// xiuxian-server: the reference game server.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "net/server.h"
#include "ops/admin.h"
#include "store/store.h"
#include "util/log.h"
#include "util/text.h"

namespace {

// Turns the command line into one of three jobs: copying a game between stores, sending one
// command to a running server's admin socket, or running the server itself. main tests the first
// word for a subcommand before it reads options, so each job has its own argument rules. For the
// server, options fill a ServerConfig one by one, checks that involve several options follow the
// loop, and only then are the database and sockets opened. Bad usage ends with 2 through
// usage_error and an exception while working with 1.
const char* const kUsage =
    "usage: xiuxian-server [--listen ADDR:PORT|off] [--tls-listen ADDR:PORT --tls-cert FILE\n"
    "                     --tls-key FILE] [--db FILE|URI] [--zone NAME] [--account-key FILE]\n"
    "                     [--log-level LEVEL] [--log-format FORMAT] [--fast]\n"
    "                     [--clock-offset SECONDS] [--clock-start SECONDS] [--seed N]\n"
    "                     [--test-battles] [--exempt-loopback]\n"
    "                     [--threads N] [--version] [--help] [--metrics ADDR:PORT]\n"
    "                     [--admin-socket PATH]\n"
    "       xiuxian-server copy-db FROM TO [--from-zone NAME] [--to-zone NAME]\n"
    "       xiuxian-server admin SOCKET COMMAND [ARG...]\n"
    "       xiuxian-server backup SOCKET FILE\n"
    "\n"
    "The reference game server of xiuxian.\n"
    "\n"
    "  --listen ADDR:PORT  address to listen on (default 127.0.0.1:7799); port 0 picks a free\n"
    "                      port; the bound address is printed as 'listening on ADDR:PORT';\n"
    "                      'off' turns the plain protocol off (TLS only)\n"
    "  --tls-listen ADDR:PORT  also speak the protocol inside TLS there (printed as\n"
    "                      'listening with TLS on ADDR:PORT'); needs --tls-cert and --tls-key\n"
    "  --tls-cert FILE     the server's certificate chain (PEM), leaf first\n"
    "  --tls-key FILE      its private key (PEM)\n"
    "  --db FILE|URI       a SQLite database file (default\n"
    "                      $XDG_DATA_HOME/xiuxian-server/server.db, or\n"
    "                      ~/.local/share/xiuxian-server/server.db) or a PostgreSQL connection\n"
    "                      URI (postgresql://...)\n"
    "  --zone NAME         PostgreSQL only: the game world, kept in the schema NAME (default\n"
    "                      main); lower-case letters, digits and '_', a letter first\n"
    "  --account-key FILE  the secret that account identifiers are stored by (made with a new\n"
    "                      database; default beside a SQLite file as FILE.key, for PostgreSQL\n"
    "                      account-ZONE.key in the default database folder)\n"
    "  --log-level LEVEL   debug, info, warn, error or off (default info); logs go to stderr\n"
    "  --log-format FORMAT text (time, level, text) or logfmt (key=value fields); default\n"
    "                      logfmt under systemd's journal, else text\n"
    "  --fast              test setting: no cultivation pace check, looser flood guard\n"
    "  --clock-offset S    tests only: the game's clock runs S seconds ahead of the wall clock\n"
    "  --clock-start S     tests only: the game's clock starts at Unix time S (up to 3\n"
    "                      decimals) and runs at the wall clock's pace, whatever the date\n"
    "  --seed N            tests only: the game's rolls follow seed N (0 to 2^63-1)\n"
    "  --test-battles      test setting: the secret realm's first three floors are easy, every "
    "later\n"
    "                      one hopeless\n"
    "  --exempt-loopback   test and local setting: peers on 127.0.0.0/8 or ::1 are not held\n"
    "                      to the per-address limits on logins, accounts and connections\n"
    "  --threads N         network threads, 1 to 256 (default: one per core); the game's rules\n"
    "                      run on one of them at a time\n"
    "  --metrics ADDR:PORT serve Prometheus metrics on GET /metrics (off unless given)\n"
    "  --admin-socket PATH the operator's Unix socket, owner-only (off unless given)\n"
    "  --version           the version\n"
    "  --help              this text\n"
    "\n"
    "admin sends one command to a running server's admin socket: list, show ID, kick ID,\n"
    "ban ID [--until TIME], unban ID, mute ID MINUTES, broadcast TEXT, backup FILE.\n"
    "backup SOCKET FILE is admin SOCKET backup FILE: a running SQLite game copied into the new\n"
    "FILE without stopping play.\n"
    "\n"
    "copy-db copies a whole game from one store to another, empty one (either engine), then\n"
    "checks that every table holds as many rows on both sides. Stop the server first.\n"
    "\n"
    "SIGINT and SIGTERM save every player and stop the server.\n";

// Returns the exit code instead of exiting, so a caller can leave with `return usage_error(...)`.
// The reason is printed before the long usage text, and both go to stderr.
int usage_error(const std::string& msg) {
  std::fprintf(stderr, "xiuxian-server: %s\n%s", msg.c_str(), kUsage);
  return 2;
}

// copy-db FROM TO [--from-zone NAME] [--to-zone NAME]
int copy_db(int argc, char** argv) {
  // Order gives the meaning: stores[0] is the source and stores[1] the target. Zone options may
  // stand before, between or after them.
  std::vector<std::string> stores;
  std::string from_zone = "main", to_zone = "main";
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    // Only the two-word form is known here. A zone option that is the last word, or one written as
    // `--from-zone=x`, fails this test and, starting with '-', is reported as unknown.
    if ((a == "--from-zone" || a == "--to-zone") && i + 1 < argc) {
      (a == "--from-zone" ? from_zone : to_zone) = argv[++i];
    } else if (!a.empty() && a[0] != '-') {
      stores.push_back(a);
    } else {
      return usage_error("copy-db: unknown argument '" + a + "'");
    }
  }
  if (stores.size() != 2) return usage_error("copy-db needs FROM and TO");
  // Both names are checked, defaults included, before either store is opened.
  for (const auto* z : {&from_zone, &to_zone})
    if (!xxs::valid_zone(*z)) return usage_error("'" + *z + "' is not a zone name");
  try {
    xxs::Store from(stores[0], from_zone);
    // The target's players keep their keys, so it gets the source's secret (unless it has one).
    xxs::share_account_key(xxs::default_account_key_path(stores[0], from_zone),
                           xxs::default_account_key_path(stores[1], to_zone));
    // Opened only after the key has been shared: the usage text says a new database is made with a
    // secret of its own, and copied account identifiers match only under the source's.
    xxs::Store to(stores[1], to_zone);
    const auto n = xxs::copy_store(from, to);
    std::printf("copied %zu players from %s to %s; every table's row count matches\n", n,
                from.label().c_str(), to.label().c_str());
  } catch (const std::exception& e) {
    // A throw from opening either store, sharing the key or copying ends here, before the success
    // line can be printed.
    std::fprintf(stderr, "xiuxian-server: copy-db: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The subcommands must be caught before the option loop, which refuses any bare word as an
  // unknown argument.
  if (argc > 1 && std::string(argv[1]) == "copy-db") return copy_db(argc, argv);
  if (argc > 1 && (std::string(argv[1]) == "admin" || std::string(argv[1]) == "backup")) {
    const bool backup = std::string(argv[1]) == "backup";
    // The counts include the program name. backup is exact: program, backup, SOCKET, FILE make 4.
    // admin needs at least those 4 places, since its command may have arguments of its own.
    if (backup ? argc != 4 : argc < 4)
      return usage_error(backup ? "backup needs SOCKET FILE" : "admin needs SOCKET COMMAND");
    std::vector<std::string> args;
    // Puts the command word back, as argv[1] is not copied below: `backup S F` sends {"backup",
    // "F"}, the same as `admin S backup F`.
    if (backup) args.push_back("backup");
    for (int i = 3; i < argc; ++i) args.push_back(argv[i]);
    return xxs::admin_command(argv[2], args);
  }
  xxs::ServerConfig config;
  // Kept as text until the loop is done, because "off" is accepted besides an address. When the
  // option is repeated, the last one counts.
  std::string listen = "127.0.0.1:7799";
  std::string tls_listen;
  bool format_set = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Reads an option's value from the same word after '=', or else from the next word, moving i
    // on so that the loop does not take the value for an option. Returns false only when no word
    // is left; `--db=` succeeds with an empty text, which is why many callers test for empty too.
    auto value = [&](std::string& out) {
      // The first '=' splits the word, so a database URI keeps any later ones in its query part.
      const auto eq = a.find('=');
      if (eq != std::string::npos) {
        out = a.substr(eq + 1);
        return true;
      }
      if (i + 1 >= argc) return false;
      // The next word is taken even when it starts with '-', which lets `--clock-offset -60` work.
      out = argv[++i];
      return true;
    };
    // Without '=' find gives npos and the name is the whole word. Options with a value compare
    // name; plain switches compare a, so `--fast=1` is an unknown argument.
    const std::string name = a.substr(0, a.find('='));
    std::string v;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--version") {
      std::puts("xiuxian-server " XIUXIAN_VERSION);
      return 0;
    } else if (name == "--listen") {
      if (!value(listen)) return usage_error("--listen needs ADDR:PORT");
    } else if (name == "--tls-listen") {
      if (!value(tls_listen) || tls_listen.empty())
        return usage_error("--tls-listen needs ADDR:PORT");
    } else if (name == "--tls-cert") {
      if (!value(config.tls_cert) || config.tls_cert.empty())
        return usage_error("--tls-cert needs a file");
    } else if (name == "--tls-key") {
      if (!value(config.tls_key) || config.tls_key.empty())
        return usage_error("--tls-key needs a file");
    } else if (name == "--account-key") {
      if (!value(config.account_key_file) || config.account_key_file.empty())
        return usage_error("--account-key needs a file");
    } else if (name == "--db") {
      if (!value(config.db_path) || config.db_path.empty()) return usage_error("--db needs a file");
    } else if (name == "--zone") {
      if (!value(config.zone) || !xxs::valid_zone(config.zone))
        return usage_error("--zone needs a name: lower-case letters, digits and '_', a letter "
                           "first, at most 32");
    } else if (name == "--metrics") {
      // These two are thrown away: parsing here only turns a bad address into a usage error. The
      // server parses config.metrics_listen again when it is built.
      std::string addr;
      std::uint16_t port = 0;
      if (!value(config.metrics_listen) || !xxs::parse_listen(config.metrics_listen, addr, port))
        return usage_error("--metrics needs ADDR:PORT");
    } else if (name == "--admin-socket") {
      if (!value(config.admin_socket) || config.admin_socket.empty())
        return usage_error("--admin-socket needs a path");
    } else if (name == "--log-format") {
      if (!value(v) || (v != "text" && v != "logfmt"))
        return usage_error("--log-format needs text or logfmt");
      // Takes effect at once; format_set then stops the default chosen after the loop from
      // replacing it.
      xxs::set_log_format(v == "text" ? xxs::LogFormat::text : xxs::LogFormat::logfmt);
      format_set = true;
    } else if (name == "--log-level") {
      xxs::LogLevel level;
      if (!value(v) || !xxs::parse_log_level(v, level))
        return usage_error("--log-level needs debug, info, warn, error or off");
      xxs::set_log_level(level);
    } else if (a == "--fast") {
      config.fast = true;
    } else if (name == "--clock-offset") {
      // Within about 30 years either way: plenty for a test, far from overflowing.
      long long s = 0;
      // stoll stops at the first character it cannot use, so the count of characters read is
      // compared with the length: "60s" gives 60 with used 2 of 3 and is refused. Text without
      // digits, or out of range, throws instead.
      std::size_t used = 0;
      bool ok = value(v);
      try {
        s = ok ? std::stoll(v, &used) : 0;
      } catch (const std::exception&) {
        ok = false;
      }
      if (!ok || used != v.size() || s < -1'000'000'000 || s > 1'000'000'000)
        return usage_error("--clock-offset needs a number of seconds");
      config.clock_offset_ms = static_cast<std::int64_t>(s) * 1000;
    } else if (name == "--clock-start") {
      // A missing value and a malformed one both become nullopt and share one message.
      const auto ms = value(v) ? xxs::parse_unix_ms(v) : std::nullopt;
      if (!ms) return usage_error("--clock-start needs Unix seconds (up to 3 decimals)");
      config.clock_start_ms = *ms;
    } else if (name == "--seed") {
      const auto n = value(v) ? xxs::parse_i64(v) : std::nullopt;
      // The number is parsed as signed, hence the upper bound 2^63-1. Negatives are refused so
      // that the cast below keeps the value.
      if (!n || *n < 0) return usage_error("--seed needs a number from 0 to 2^63-1");
      config.seed = static_cast<std::uint64_t>(*n);
    } else if (a == "--test-battles") {
      config.test_battles = true;
    } else if (name == "--threads") {
      const auto n = value(v) ? xxs::parse_i32(v) : std::nullopt;
      // Zero is refused rather than read as "automatic"; leaving the option out is how one asks
      // for the default.
      if (!n || *n < 1 || *n > 256) return usage_error("--threads needs a number from 1 to 256");
      config.threads = *n;
    } else if (a == "--exempt-loopback") {
      config.exempt_loopback = true;
    } else {
      return usage_error("unknown argument '" + a + "'");
    }
  }
  if (!format_set) xxs::set_log_format(xxs::default_log_format());
  // "off" has to be tested first, since parse_listen finds no colon in it and would fail.
  if (listen == "off")
    config.plain = false;
  else if (!xxs::parse_listen(listen, config.address, config.port))
    return usage_error("--listen '" + listen + "' is not ADDR:PORT or off");
  // Two comparisons prove that all three are given or none. With an address and a certificate but
  // no key, the first finds no difference and the second does.
  if (tls_listen.empty() != config.tls_cert.empty() ||
      config.tls_cert.empty() != config.tls_key.empty())
    return usage_error("--tls-listen, --tls-cert and --tls-key go together");
  if (!tls_listen.empty() && !xxs::parse_listen(tls_listen, config.tls_address, config.tls_port))
    return usage_error("--tls-listen '" + tls_listen + "' is not ADDR:PORT");
  // Refused here as bad usage; otherwise the server's constructor would throw for having no
  // listener.
  if (!config.plain && tls_listen.empty()) return usage_error("--listen off needs --tls-listen");
  // Remembers that no --db was given, because only the default place may take over a database from
  // the legacy path.
  bool default_db = false;
  if (config.db_path.empty()) {
    config.db_path = xxs::default_db_path();
    default_db = true;
  }
  // Runs after the default path is filled in, so --zone without --db is refused too: the default
  // is a SQLite file.
  if (config.zone != "main" && !xxs::is_postgres_uri(config.db_path))
    return usage_error("--zone needs a PostgreSQL --db");

  std::signal(SIGPIPE, SIG_IGN);  // a peer that went away is an error code, not a signal
  // Raised before any connection is accepted, as each one takes a descriptor. The result is only
  // logged, and is 0 when the limit could not be read.
  const auto files = xxs::raise_open_file_limit();
  try {
    if (default_db) {
      // Must come before the server is built, since its constructor opens config.db_path.
      const std::string legacy = xxs::legacy_db_path();
      // A server still running on the old place keeps it; this one then reports it held.
      const xxs::Adoption a = xxs::adopt_legacy_database(legacy, config.db_path);
      if (a.kind == xxs::Adoption::InUse) config.db_path = legacy;
      // A failed adoption does not stop the start: it is a warning, and the default path is still
      // used. An empty note means nothing to tell.
      if (a.kind == xxs::Adoption::Failed) LOG_WARN(a.note);
      else if (!a.note.empty()) LOG_INFO(a.note);
    }
    // The constructor loads the players and binds the listeners, so a bad database or a port in
    // use throws to the catch below. Accepting starts in run().
    xxs::Server server(config);
    server.stop_on_signals();
    // The URI may hold a password, so it is redacted before logging. Settings left at their
    // defaults add no text.
    LOG_INFO("xiuxian-server starting: database ", xxs::redact_uri(config.db_path),
             config.zone != "main" ? ", zone " + config.zone : "", ", open-file limit ", files,
             config.fast ? ", fast mode (no cultivation pace check)" : "",
             config.test_battles ? ", test battles on" : "",
             config.exempt_loopback ? ", loopback exempt from the per-address limits" : "");
    if (config.plain) xxs::log_raw("listening on " + server.endpoint_text());
    if (!tls_listen.empty()) xxs::log_raw("listening with TLS on " + server.tls_endpoint_text());
    // Blocks until a shutdown, and returns once the network threads have joined and the writer has
    // stopped.
    server.run();
  } catch (const std::exception& e) {
    LOG_ERROR("fatal: ", e.what());
    return 1;
  }
  return 0;
}
