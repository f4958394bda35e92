// The numbers of the social domains: mail rewards, rankings, sects and companions.
// docs/server-rules.md describes the same numbers for people; keep the two in step.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace xxs::rules {

// Realm words, by realm index (level 1 to 10 is realm 0).
inline constexpr std::array<std::string_view, 18> kRealmWords = {
    "凡人", "出世", "练气", "筑基", "金丹", "元婴", "化神", "炼虚", "合体",
    "大成", "洞真", "散仙", "游仙", "地仙", "天仙", "金仙", "仙尊", "仙主"};
inline constexpr std::int32_t realm_of_level(std::int32_t level) {
  return ((level < 1 ? 1 : level > 180 ? 180 : level) - 1) / 10;
}

// Chat: lines a player sees at login.
inline constexpr std::size_t kChatHistory = 15;

// Mail: the welcome mail pays spirit stones (item 0), each realm reached black iron (item 1).
inline constexpr std::int32_t kWelcomeMailWid = 0;
inline constexpr std::int32_t kWelcomeMailAmount = 2000;
inline constexpr std::int32_t kRealmMailWid = 1;
inline constexpr std::int32_t realm_mail_amount(std::int32_t realm) {
  return 100 * realm;
}
// Mails one listing shows (the client has nine rows).
inline constexpr std::size_t kMailListed = 9;

// Rankings: players per list.
inline constexpr std::size_t kRankingSize = 15;

// Sects.
inline constexpr std::size_t kSectNameMin = 2;    // code points
inline constexpr std::size_t kSectNameMax = 8;    // code points
inline constexpr std::size_t kSectCapacity = 20;  // members, the leader included
inline constexpr std::size_t kSectListed = 4;     // sects offered to a player without one
inline constexpr std::int64_t kSectRejoinMs = 24LL * 3600 * 1000;  // after leaving
inline constexpr std::int32_t kSectShopPrice = 3000;               // contribution per skill point
inline constexpr std::int32_t kDungeonAttempts = 3;                // per day
// The sect shop: the skills (catalogue indexes) its six goods teach, in catalogue order.
inline constexpr std::array<std::int32_t, 6> kSectShopSkills = {0, 1, 2, 3, 4, 5};
// Their highest tiers, as the skill catalogue gives them.
inline constexpr std::array<std::int32_t, 6> kSectShopMaxTier = {10, 8, 4, 4, 4, 4};

// Companions.
inline constexpr std::int32_t kIntimacyStep = 10;  // per talk, gift or passed cultivation
inline constexpr std::int32_t kShuangxiuIntimacy = 100;
inline constexpr std::int32_t kTalksPerDay = 3;
inline constexpr std::int32_t kGiftsPerDay = 3;
inline constexpr std::int32_t kDuxiuPerDay = 3;
inline constexpr std::int32_t kHelpsPerDay = 1;
inline constexpr std::int32_t kShuangxiuPerDay = 1;
inline constexpr std::int32_t kGiftStones = 2000;  // spirit stones (item 0) per gift
inline constexpr std::int64_t kDuxiuCost = 100;    // the player's cultivation per pass
inline constexpr std::int32_t kHelpStones = 1;     // 玄冰石 a help gives (item 11)
inline constexpr std::int32_t kXuanbingWid = 11;
inline constexpr std::int64_t kShuangxiuCycles = 10;  // cultivation cycles a dual cultivation gives
// The player's level at which companion k is met: companion 0 from the start, then one more
// every ten levels.
inline constexpr std::int32_t companion_meet_level(std::int32_t k) {
  return 1 + 10 * k;
}

}  // namespace xxs::rules
