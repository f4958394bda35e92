// The plain data of the main controller and the global state as JSON, under their field
// names, for the console's `state` command. The session credential is never included.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class zhuye;
struct ss_act_log;

nlohmann::json dump_state(const zhuye* z);

// A part of the state kept above the controller (the battle board's): it fills its key of the
// dump, or leaves the dump without it when it has nothing to show.
using DumpSection = std::function<void(nlohmann::json& out)>;
void add_dump_section(DumpSection section);

// The battle actions as the dump writes them, for sections that hold them.
nlohmann::json dump_rows(const std::vector<ss_act_log>& rows);
