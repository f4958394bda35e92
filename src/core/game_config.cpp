/*
 * Holds the process's one settings object, built with its defaults on first use.
 */
#include "core/game_config.h"

GameConfig& game_config() {
  static GameConfig c;
  return c;
}
