// The plain data of the main controller and the global state as JSON, under their field
// names, for the console's `state` command. The session credential is never included.
#pragma once

#include <nlohmann/json.hpp>

class zhuye;

nlohmann::json dump_state(const zhuye* z);
