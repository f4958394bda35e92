// Settings the game reads from the application's configuration.
#pragma once

#include <cstdint>
#include <string>

struct GameConfig {
  std::string server_address = "127.0.0.1";
  int32_t server_port = 7799;
  bool server_tls = false;
  std::string server_tls_ca;  // empty: the system's certificate authorities
  // Appended to the error panel's request for a screenshot (how to reach the author).
  std::string contact;
  // Identifiers the login SDK, the compliance kit and the advertising SDK require.
  std::string login_client_id;
  std::string ad_app_id;
  std::string ad_slot_id;
  // Entry scene options: use the login SDK; run the real-name check after it.
  bool denglu = false;
  bool shiming = false;
  // Which provider stands in for the login/compliance services and the ad service.
  std::string login_provider = "none";
  std::string ad_provider = "none";
};

// The process's settings; filled by the entry point before any scene loads.
GameConfig& game_config();
