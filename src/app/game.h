// Registers everything the game adds to the engine: message handlers and the behaviours
// that scene data may name. Called once by the entry point (and by tests) before scenes load.
#pragma once

void register_game();
