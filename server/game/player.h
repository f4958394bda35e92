// The stored state of one player: what survives a restart.
#pragma once

#include <array>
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

// The nine rolled attributes of a piece, in the protocol's order.
enum PieceAttr : int {
  kSudu,       // rage, flat
  kHp,         // health, percent
  kAtk,        // physical attack, percent
  kDef,        // defence, percent
  kXixue,      // life steal, percent
  kShuangbei,  // double strike, percent
  kSibei,      // triple strike, percent
  kMat,        // spell damage, percent
  kMdf,        // spell defence, percent
  kPieceAttrCount
};

// Kinds of piece (style).
inline constexpr std::int32_t kStyleStaff = 0;
inline constexpr std::int32_t kStyleSword = 1;
inline constexpr std::int32_t kStyleArmour = 15;

// One equipment piece: id [ level [ suo [ style [ shiyong [ zs, plus its attributes.
struct EquipmentPiece {
  std::int32_t id = 0;
  std::int32_t level = 0;
  std::int32_t suo = 0;  // lock bits: bit i locks attribute i against reforging
  std::int32_t style = 0;
  std::int32_t shiyong = 0;
  std::int32_t zs = 0;
  std::array<std::int32_t, kPieceAttrCount> attr{};
};

// One owned skill: jid [ level [ jieduan [ shiyong.
struct OwnedSkill {
  std::int32_t jid = 0;
  std::int32_t level = 0;
  std::int32_t jieduan = 0;
  std::int32_t shiyong = 0;
};

// The five bonuses of a skin, in percent: health, attack, defence, spell power, spell defence.
inline constexpr int kSkinAttrCount = 5;

// One skin: id [ pid [ shiyong [ pname, its rolled bonuses and what it inherited by devouring
// (per attribute, the percentages in the order they were gained).
struct Skin {
  std::int32_t id = 0;
  std::int32_t pid = 0;
  std::int32_t shiyong = 0;
  std::string pname;
  std::array<std::int32_t, kSkinAttrCount> base{};
  std::array<std::vector<std::int32_t>, kSkinAttrCount> devoured{};

  // The bonus of attribute a: the rolled part plus everything inherited.
  std::int32_t bonus(int a) const {
    std::int64_t v = base[static_cast<std::size_t>(a)];
    for (const auto d : devoured[static_cast<std::size_t>(a)]) v += d;
    return v > 2'000'000'000 ? 2'000'000'000 : static_cast<std::int32_t>(v);
  }
  // Level 1, plus one per devouring held.
  std::int32_t level() const {
    std::int32_t n = 1;
    for (const auto& d : devoured) n += static_cast<std::int32_t>(d.size());
    return n;
  }
};

// One herb plot: the herb (item kind 4 to 7) and when it was planted, on the game's clock.
struct Plot {
  std::int32_t id = 0;
  std::int32_t zid = 0;
  std::int64_t planted_ms = 0;
};

// One magic treasure: its level and, per class (洞察, 身法, 气劲, 力道), the tier rolled when it
// was forged (1 to 3) and the level raised with spirit energy.
struct Treasure {
  std::int32_t id = 0;
  std::string name;
  std::int32_t shiyong = 0;
  std::int32_t level = 1;
  std::array<std::int32_t, 4> tier{};
  std::array<std::int32_t, 4> class_level{};
};

// Quest and one-off flags (bits of PlayerData::flags).
enum PlayerFlag : std::uint32_t {
  kFlagRenamed = 1u << 0,
  kFlagChatted = 1u << 1,
  kFlagPortrait = 1u << 2,
};

// One mail: its text and the item it pays once when claimed (an amount of 0 pays nothing).
struct Mail {
  std::int32_t id = 0;
  std::string text;
  std::int32_t wid = 0;
  std::int32_t level = 0;
  std::int32_t amount = 0;
};

// What the player has with one companion of the catalogue, and today's use of the actions.
struct CompanionState {
  std::int32_t intimacy = 0;
  std::int32_t level = 1;
  std::int64_t jy = 0;
  std::int32_t day = -1;  // the day the counters below belong to
  std::int32_t talks = 0;
  std::int32_t gifts = 0;
  std::int32_t duxiu = 0;
  std::int32_t helps = 0;
  std::int32_t shuangxiu = 0;
};

inline constexpr std::size_t kCompanionCount = 10;

// Mail, rankings, the sect and the companions. The sect's own name, leader and boss level are
// kept with each member, so that a sect is stored with the players who make it up.
struct SocialData {
  std::int64_t points = 0;  // ranking points (积分)
  std::int32_t next_mail_id = 1;
  std::int32_t mailed_realm = -1;  // highest realm index a mail was sent for; -1: no welcome yet
  std::vector<Mail> mails;
  std::int64_t sect_id = 0;  // 0: no sect
  std::string sect_name;
  std::int64_t sect_leader = 0;
  std::int32_t sect_boss_level = 1;
  std::int64_t contribution = 0;  // kept when leaving a sect
  std::int64_t sect_joined_ms = 0;
  std::int64_t sect_left_ms = 0;  // the last time the player left a sect, 0: never
  std::int32_t dungeon_day = -1;
  std::int32_t dungeon_used = 0;
  std::int32_t arena_day = -1;  // the day arena_used belongs to
  std::int32_t arena_used = 0;  // arena battles fought that day
  std::array<CompanionState, kCompanionCount> companions{};
};

// Sign-in, the spirit-energy boosts and the spirit pool.
struct ServiceData {
  std::int32_t signin_day = -1;  // the day (day_of) of the last sign-in, -1: never
  std::int32_t pool_level = 0;   // the spirit pool
  // Boost code per slot (0 to 11, -1 empty), for every slot ever unlocked; only those the
  // worn treasure unlocks now count.
  std::vector<std::int32_t> boosts;
};

// The event shop's day (its discounts and purchases belong to it) and the turntable's points.
inline constexpr std::size_t kShopGoods = 8;
struct ShopState {
  std::int32_t day = -1;                          // -1: never opened; drawn on first use
  std::array<std::int32_t, kShopGoods> zhekou{};  // n for n折 (n tenths of the price), 0: none
  std::array<std::int32_t, kShopGoods> bought{};  // bought today, per good
  std::int64_t zp_points = 0;                     // turntable points (积分)
};

struct PlayerData {
  std::int64_t id = 0;
  std::string tapid;  // the keyed hash of the account identifier (the identifier is never kept)
  std::string name;
  std::int32_t level = 1;
  std::int64_t jy = 0;  // cultivation points toward the next level
  std::int32_t autobattle = 0;
  std::int32_t touxiang = 0;  // portrait number
  std::int32_t quest_step = 0;
  std::int64_t cycles = 0;  // cultivation cycles credited, online and offline, in total
  std::uint32_t flags = 0;
  std::int32_t next_item_id = 1;     // ids of stacks, pieces and skins, per player
  std::int32_t zs_points = 0;        // reincarnation skill points to spend
  std::int32_t zs_points_spent = 0;  // spent on reincarnation skills; a reset gives them back
  std::int32_t boost_percent = 0;    // cultivation bonus of a qi pill until boost_until_ms
  std::int64_t boost_until_ms = 0;   // when the qi pill's bonus ends (game clock, Unix ms)
  std::int32_t alchemist_rank = 0;   // 0 to 10
  std::int32_t alchemist_exp = 0;    // batches brewed toward the next rank
  std::int64_t last_brew_ms = 0;     // when the last brew was accepted
  std::int32_t herb_boy_level = 1;   // 1 to 10
  std::int32_t herb_boy_exp = 0;     // harvests toward the next level
  std::int64_t lingqi = 0;           // spirit energy the worn treasure has produced, unspent
  std::int64_t lingqi_ms = 0;        // game time up to which spirit energy has been credited
  std::int32_t mijing_floor = 0;     // highest secret-realm floor won; the next is one more
  std::int32_t xinmo_level = 0;      // highest level at which the heart demons were beaten
  std::int64_t created_ms = 0;       // Unix time, milliseconds
  std::int64_t last_seen_ms = 0;     // last activity (login, cycle, logout), Unix milliseconds
  // Spirit-root points put into the five roots: health (金), base cultivation (木), both
  // defences (水), physical attack (火), spell power (土).
  std::array<std::int32_t, 5> linggen{};
  std::int32_t zs_count = 0;  // reincarnations
  // An operator's bans and mutes, on the game's clock (Unix ms); 0: none, the largest value
  // for ever.
  std::int64_t banned_until_ms = 0;
  std::int64_t muted_until_ms = 0;
  std::vector<ItemStack> items;
  std::vector<EquipmentPiece> equipment;
  std::vector<OwnedSkill> skills;
  std::vector<Skin> skins;
  SocialData social;
  std::vector<Plot> plots;
  std::vector<Treasure> treasures;
  ServiceData services;
  ShopState shop;
};

// Which parts of a player changed since the last save.
enum DirtyPart : unsigned {
  kDirtyCore = 1u << 0,
  kDirtyItems = 1u << 1,
  kDirtyEquipment = 1u << 2,
  kDirtySkills = 1u << 3,
  kDirtySkins = 1u << 4,
  kDirtySocial = 1u << 5,
  kDirtyCrafting = 1u << 6,  // plots and treasures
  kDirtyServices = 1u << 7,  // sign-in, boosts, spirit pool
  kDirtyShop = 1u << 8,      // the event shop and the turntable
  kDirtySanctions = 1u << 9,  // bans and mutes
  kDirtyAll = ~0u,           // every part, however many there are
};

// A snapshot handed to storage: the player as it is now and the parts to write. The lists of
// the parts not to write may be left out (see snapshot_of).
struct PlayerSave {
  PlayerData data;
  unsigned parts = 0;
};

// A copy of the player for writing `parts`: the lists of the other parts stay empty, so a
// cultivation cycle copies the core row alone. `d` is the same afterwards.
PlayerData snapshot_of(PlayerData& d, unsigned parts);
// Folds an older unwritten snapshot of the same player into a newer one: the newer one keeps
// its data and takes the older one's lists of the parts only the older one writes.
void fold_older(PlayerSave& newer, PlayerSave&& older);

}  // namespace xxs
