// Plain record types: the client-side records that the global state holds (the catalogue rows
// come from gamedata/catalogue.h). Fields keep the declared order; numbers the server sends as
// 32-bit integers are int32_t, single-precision values are float.
#pragma once

#include <cstdint>
#include <string>

#include "gamedata/catalogue.h"

// One skill the player owns.
struct jineng {
  int32_t jid = 0;
  int32_t wid = 0;  // carried by no message
  int32_t level = 0;
  int32_t jieduan = 0;
  int32_t shiyong = 0;  // 1 = in use in battle
};

// One combatant of the current battle; its number is its index in the roster.
struct ss_bat_juese {
  int32_t weizhi = 0;
  std::string name;
  float hp_bfb = 0.0f;
  int32_t zhiye = 0;  // set by no message
  std::string pic;
};

// One battle action as received.
struct ss_bat_log {
  int32_t subject = 0;
  int32_t targer = 0;
  int32_t sh = 0;
  float subject_bfb = 0.0f;
  float target_bfb = 0.0f;
  int32_t cri = 0;
  int32_t rehp = 0;
  float subject_nq = 0.0f;
  float target_nq = 0.0f;
  int32_t jid = 0;
  int32_t jineng_cd = 0;
};

// One heal or status event of the battle; entries in state "end" are reused.
struct rehp_c {
  std::string bfb;
  std::string wsz;
  int32_t rehp = 0;
  std::string zt;
  float nq = 0.0f;
  int32_t jineng_cd = 0;
  int32_t style = 0;
};

// One battle action while the board plays it: the fields of ss_bat_log plus its play state.
struct ss_act_log {
  int32_t subject = 0;
  int32_t targer = 0;
  int32_t sh = 0;
  float subject_bfb = 0.0f;
  float target_bfb = 0.0f;
  int32_t cri = 0;
  int32_t rehp = 0;
  std::string zt;    // "start" wind-up, "q_yidong" advance, "click" hit, "end" free
  int32_t h_sz = 0;  // steps spent in the wind-up
  int32_t q_sz = 0;  // steps spent advancing
  float subject_nq = 0.0f;
  float target_nq = 0.0f;
  int32_t jid = 0;
  int32_t jineng_cd = 0;
};
