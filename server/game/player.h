// The stored state of one player: what survives a restart.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xxs {

// One inventory stack: id [ wid [ count [ level.
struct ItemStack {
  std::int32_t id = 0;
  std::int32_t wid = 0;
  std::int32_t count = 0;
  std::int32_t level = 0;
};

// One equipment piece: id [ level [ suo [ style [ shiyong [ zs.
struct EquipmentPiece {
  std::int32_t id = 0;
  std::int32_t level = 0;
  std::int32_t suo = 0;
  std::int32_t style = 0;
  std::int32_t shiyong = 0;
  std::int32_t zs = 0;
};

// One owned skill: jid [ level [ jieduan [ shiyong.
struct OwnedSkill {
  std::int32_t jid = 0;
  std::int32_t level = 0;
  std::int32_t jieduan = 0;
  std::int32_t shiyong = 0;
};

// One skin: id [ pid [ shiyong [ pname.
struct Skin {
  std::int32_t id = 0;
  std::int32_t pid = 0;
  std::int32_t shiyong = 0;
  std::string pname;
};

// Quest and one-off flags (bits of PlayerData::flags).
enum PlayerFlag : std::uint32_t {
  kFlagRenamed = 1u << 0,
  kFlagChatted = 1u << 1,
  kFlagPortrait = 1u << 2,
};

struct PlayerData {
  std::int64_t id = 0;
  std::string tapid;  // the account identifier; never logged (it is what logs an account in)
  std::string name;
  std::int32_t level = 1;
  std::int64_t jy = 0;  // cultivation points toward the next level
  std::int32_t autobattle = 0;
  std::int32_t touxiang = 0;  // portrait number
  std::int32_t quest_step = 0;
  std::int64_t cycles = 0;  // cultivation cycles credited online, in total
  std::uint32_t flags = 0;
  std::int32_t next_item_id = 1;  // ids of stacks, pieces and skins, per player
  std::int64_t created_ms = 0;    // Unix time, milliseconds
  std::int64_t last_seen_ms = 0;  // last activity (login, cycle, logout), Unix milliseconds
  std::vector<ItemStack> items;
  std::vector<EquipmentPiece> equipment;
  std::vector<OwnedSkill> skills;
  std::vector<Skin> skins;
};

// Which parts of a player changed since the last save.
enum DirtyPart : unsigned {
  kDirtyCore = 1u << 0,
  kDirtyItems = 1u << 1,
  kDirtyEquipment = 1u << 2,
  kDirtySkills = 1u << 3,
  kDirtySkins = 1u << 4,
  kDirtyAll = 0x1F,
};

// A snapshot handed to storage: the player as it is now and the parts to write.
struct PlayerSave {
  PlayerData data;
  unsigned parts = 0;
};

}  // namespace xxs
