/*
 * Checks how command-line arguments and the YAML settings file become options. The AppArgs tests
 * pass argument lists to parse_args and read back its options or its error text, where an empty
 * error means success. The AppConfigFile test writes small files into a temporary directory and
 * loads them with load_config, which reports an unknown setting through a callback and a bad value
 * by throwing. The XDG test changes the environment of the whole process, so it puts both XDG
 * variables back at its end.
 */
#include "engine/app.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "support/temp_dir.h"

namespace {

using eng::parse_args;

TEST(AppArgs, FlagsAndValues) {
  // A value may follow as the next argument or after an equals sign; --data-dir uses the second
  // form here.
  auto r = parse_args({"--headless", "--console", "--server", "10.0.0.2:8000", "--data-dir=/d",
                       "--config", "/c.yaml", "--assets", "/a"});
  ASSERT_EQ(r.error, "");
  EXPECT_TRUE(r.options.headless);
  EXPECT_TRUE(r.options.console);
  EXPECT_EQ(r.options.server_host, "10.0.0.2");
  EXPECT_EQ(r.options.server_port, 8000);
  EXPECT_EQ(r.options.data_dir, "/d");
  EXPECT_EQ(r.options.config_file, "/c.yaml");
  EXPECT_TRUE(r.options.config_given);
  EXPECT_EQ(r.options.assets_dir, "/a");
  auto host_only = parse_args({"--server", "example.org"});
  EXPECT_EQ(host_only.options.server_host, "example.org");
  // The port stays unset instead of taking a default, so "none given" can be told from a real
  // number.
  EXPECT_FALSE(host_only.options.server_port);
  EXPECT_TRUE(parse_args({"--help"}).help);
  EXPECT_TRUE(parse_args({"--version"}).version);
  EXPECT_FALSE(parse_args({}).version);
  EXPECT_EQ(parse_args({"--version=2"}).error, "--version takes no value");
}

TEST(AppArgs, ServerTakesHostNamesAndIpv6Literals) {
  struct Case {
    const char* arg;
    const char* host;
    int port;  // 0: none given
  };
  // Brackets separate an IPv6 address from its port and are stripped: "[::1]:7799" gives host
  // "::1" and port 7799. A bare "::1" is taken whole as the host, although it contains colons.
  const Case cases[] = {
      {"localhost:7800", "localhost", 7800},
      {"game.example.org", "game.example.org", 0},
      {"[::1]:7799", "::1", 7799},
      {"[fe80::1]", "fe80::1", 0},
      {"::1", "::1", 0},
      {"10.0.0.2", "10.0.0.2", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    auto r = parse_args({"--server", c.arg});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.options.server_host, c.host);
    // An unset port reads as 0 here, which cannot hide a parsed 0 because "h:0" is refused in
    // MistakesAreReported.
    EXPECT_EQ(r.options.server_port.value_or(0), c.port);
  }
}

TEST(AppArgs, LogLevelNamesTheServersLevels) {
  auto r = parse_args({"--log-level", "warn"});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.log_level, eng::LogLevel::Warn);
  EXPECT_FALSE(parse_args({}).options.log_level);
  EXPECT_NE(parse_args({"--log-level", "loud"}).error, "");
}

TEST(AppArgs, ClockTakesUnixSeconds) {
  EXPECT_FALSE(parse_args({}).options.clock);
  EXPECT_EQ(parse_args({"--clock", "1773108000"}).options.clock, 1773108000);
  // Zero is a valid time and must come back as a set value, since an empty optional does not equal
  // 0.
  EXPECT_EQ(parse_args({"--clock=0"}).options.clock, 0);
  // The last value does not fit in 64 bits, so overflow has to end in an error and not in a
  // wrapped number.
  for (const char* bad : {"", "-1", "12x", "253402300800", "99999999999999999999"}) {
    SCOPED_TRACE(bad);
    EXPECT_NE(parse_args({"--clock", bad}).error, "");
  }
}

TEST(AppArgs, MistakesAreReported) {
  const std::vector<std::string> bad[] = {
      {"--nope"},           {"--server"},           {"--server", "h:0"},
      {"--server", "h:x"},  {"--server", ":80"},    {"--server", "a b"},
      {"--server", "[::1"}, {"--server", "[::1]x"}, {"--server", "[g::1]:80"},
      {"--headless=1"},     {"--data-dir", ""},     {"extra"},
  };
  for (auto& args : bad) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    EXPECT_NE(parse_args(args).error, "");
  }
}

TEST(AppArgs, DefaultsFollowXdgDirectories) {
  const char* old_data = getenv("XDG_DATA_HOME");
  const char* old_config = getenv("XDG_CONFIG_HOME");
  // Copied before the setenv calls, which may invalidate what getenv returned. Afterwards the old
  // pointers serve only to tell whether a variable was set.
  std::string saved_data = old_data ? old_data : "", saved_config = old_config ? old_config : "";
  setenv("XDG_DATA_HOME", "/xdg/data", 1);
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  setenv("HOME", getenv("HOME") ? getenv("HOME") : "/home/x", 1);
  auto r = parse_args({});
  EXPECT_EQ(r.options.data_dir, "/xdg/data/xiuxian");
  // The relative XDG_CONFIG_HOME is passed over, so the path falls back to .config under HOME.
  EXPECT_EQ(r.options.config_file,
            std::filesystem::path(getenv("HOME")) / ".config/xiuxian/config.yaml");
  EXPECT_FALSE(r.options.config_given);
  // A variable that was unset is removed again, because setting it to "" would not be the same
  // state.
  old_data ? setenv("XDG_DATA_HOME", saved_data.c_str(), 1) : unsetenv("XDG_DATA_HOME");
  old_config ? setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
}

TEST(AppConfigFile, ReadsSettingsWarnsOnUnknownAndRejectsBadValues) {
  support::TempDir tmp;
  std::vector<std::string> warnings;
  auto warn = [&](const std::string& w) { warnings.push_back(w); };
  auto file = tmp / "config.yaml";
  EXPECT_EQ(eng::load_config(file, false, warn).server_port, 7799);  // missing: defaults
  EXPECT_THROW(eng::load_config(file, true, warn), std::runtime_error);

  // The unnamed stream closes at the end of the statement, so the text is on disk before
  // load_config reads it.
  std::ofstream(file) << "# settings\nserver_address: 192.168.1.5\nserver_port: 9000\n"
                         "contact: \"QQ群 12345\"\nad_app_id: app\ndenglu: true\ncolour: red\n"
                         "login_provider: scripted\nlog_level: debug\n";
  auto c = eng::load_config(file, true, warn);
  EXPECT_EQ(c.server_address, "192.168.1.5");
  EXPECT_EQ(c.server_port, 9000);
  EXPECT_EQ(c.contact, "QQ群 12345");
  EXPECT_EQ(c.ad_app_id, "app");
  EXPECT_TRUE(c.denglu);
  // shiming and ad_provider do not appear in the file and keep their defaults.
  EXPECT_FALSE(c.shiming);
  EXPECT_EQ(c.login_provider, "scripted");
  EXPECT_EQ(c.ad_provider, "none");
  EXPECT_EQ(c.log_level, eng::LogLevel::Debug);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("config.yaml:7: unknown setting 'colour'"), std::string::npos);

  for (const char* text :
       {"server_port: 70000\n", "denglu: yes\n", "contact: [a]\n", "server_address: \"a;b\"\n",
        "- a list\n", "key: [unclosed\n", "ad_provider: real\n", "login_provider: [none]\n",
        "log_level: loud\n"}) {
    SCOPED_TRACE(text);
    std::ofstream(file) << text;
    // Caught by hand so that the message can be checked too: it must name the file, followed by a
    // colon.
    try {
      eng::load_config(file, true, warn);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("config.yaml:"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
