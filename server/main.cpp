// xiuxian-server: the reference game server.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "net/server.h"
#include "store/store.h"
#include "util/log.h"
#include "util/text.h"

namespace {

const char* const kUsage =
    "usage: xiuxian-server [--listen ADDR:PORT] [--db FILE|URI] [--zone NAME] [--log-level LEVEL]\n"
    "                     [--log-format FORMAT] [--fast] [--clock-offset SECONDS]\n"
    "                     [--clock-start SECONDS] [--seed N] [--test-battles] [--exempt-loopback]\n"
    "                     [--version] [--help]\n"
    "       xiuxian-server copy-db FROM TO [--from-zone NAME] [--to-zone NAME]\n"
    "\n"
    "The reference game server of xiuxian.\n"
    "\n"
    "  --listen ADDR:PORT  address to listen on (default 127.0.0.1:7799); port 0 picks a free\n"
    "                      port; the bound address is printed as 'listening on ADDR:PORT'\n"
    "  --db FILE|URI       a SQLite database file (default $XDG_DATA_HOME/xiuxian/server.db, or\n"
    "                      ~/.local/share/xiuxian/server.db) or a PostgreSQL connection URI\n"
    "                      (postgresql://...)\n"
    "  --zone NAME         PostgreSQL only: the game world, kept in the schema NAME (default\n"
    "                      main); lower-case letters, digits and '_', a letter first\n"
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
    "  --version           the version\n"
    "  --help              this text\n"
    "\n"
    "copy-db copies a whole game from one store to another, empty one (either engine), then\n"
    "checks that every table holds as many rows on both sides. Stop the server first.\n"
    "\n"
    "SIGINT and SIGTERM save every player and stop the server.\n";

int usage_error(const std::string& msg) {
  std::fprintf(stderr, "xiuxian-server: %s\n%s", msg.c_str(), kUsage);
  return 2;
}

// copy-db FROM TO [--from-zone NAME] [--to-zone NAME]
int copy_db(int argc, char** argv) {
  std::vector<std::string> stores;
  std::string from_zone = "main", to_zone = "main";
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--from-zone" || a == "--to-zone") && i + 1 < argc) {
      (a == "--from-zone" ? from_zone : to_zone) = argv[++i];
    } else if (!a.empty() && a[0] != '-') {
      stores.push_back(a);
    } else {
      return usage_error("copy-db: unknown argument '" + a + "'");
    }
  }
  if (stores.size() != 2) return usage_error("copy-db needs FROM and TO");
  for (const auto* z : {&from_zone, &to_zone})
    if (!xxs::valid_zone(*z)) return usage_error("'" + *z + "' is not a zone name");
  try {
    xxs::Store from(stores[0], from_zone);
    xxs::Store to(stores[1], to_zone);
    const auto n = xxs::copy_store(from, to);
    std::printf("copied %zu players from %s to %s; every table's row count matches\n", n,
                from.label().c_str(), to.label().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "xiuxian-server: copy-db: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "copy-db") return copy_db(argc, argv);
  xxs::ServerConfig config;
  std::string listen = "127.0.0.1:7799";
  bool format_set = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& out) {
      const auto eq = a.find('=');
      if (eq != std::string::npos) {
        out = a.substr(eq + 1);
        return true;
      }
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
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
    } else if (name == "--db") {
      if (!value(config.db_path) || config.db_path.empty()) return usage_error("--db needs a file");
    } else if (name == "--zone") {
      if (!value(config.zone) || !xxs::valid_zone(config.zone))
        return usage_error("--zone needs a name: lower-case letters, digits and '_', a letter "
                           "first, at most 32");
    } else if (name == "--log-format") {
      if (!value(v) || (v != "text" && v != "logfmt"))
        return usage_error("--log-format needs text or logfmt");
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
      const auto ms = value(v) ? xxs::parse_unix_ms(v) : std::nullopt;
      if (!ms) return usage_error("--clock-start needs Unix seconds (up to 3 decimals)");
      config.clock_start_ms = *ms;
    } else if (name == "--seed") {
      const auto n = value(v) ? xxs::parse_i64(v) : std::nullopt;
      if (!n || *n < 0) return usage_error("--seed needs a number from 0 to 2^63-1");
      config.seed = static_cast<std::uint64_t>(*n);
    } else if (a == "--test-battles") {
      config.test_battles = true;
    } else if (a == "--exempt-loopback") {
      config.exempt_loopback = true;
    } else {
      return usage_error("unknown argument '" + a + "'");
    }
  }
  if (!format_set) xxs::set_log_format(xxs::default_log_format());
  if (!xxs::parse_listen(listen, config.address, config.port))
    return usage_error("--listen '" + listen + "' is not ADDR:PORT");
  if (config.db_path.empty()) config.db_path = xxs::default_db_path();
  if (config.zone != "main" && !xxs::is_postgres_uri(config.db_path))
    return usage_error("--zone needs a PostgreSQL --db");

  std::signal(SIGPIPE, SIG_IGN);  // a peer that went away is an error code, not a signal
  const auto files = xxs::raise_open_file_limit();
  try {
    xxs::Server server(config);
    server.stop_on_signals();
    LOG_INFO("xiuxian-server starting: database ", xxs::redact_uri(config.db_path),
             config.zone != "main" ? ", zone " + config.zone : "", ", open-file limit ", files,
             config.fast ? ", fast mode (no cultivation pace check)" : "",
             config.test_battles ? ", test battles on" : "",
             config.exempt_loopback ? ", loopback exempt from the per-address limits" : "");
    xxs::log_raw("listening on " + server.endpoint_text());
    server.run();
  } catch (const std::exception& e) {
    LOG_ERROR("fatal: ", e.what());
    return 1;
  }
  return 0;
}
