// Battle messages: the server fights every battle and sends it as a stream of "ss_" messages,
// which these handlers store in globle for the battle board to play back.
//
// Field layouts (fields split on '|', field 0 the keyword; integers and fractions in decimal,
// fractions with a '.'; a combatant number k is the index of the combatant in the last roster):
//
//   ss_a2|KIND                   opens the battle panel; KIND one of xmbat, lmfb, jjcbat,
//                                mojiebat, mijing (any other kind opens nothing)
//   ss_a|C0|C1|...               the roster, at most 25 combatants (more are cut, with a warning);
//                                each Ck is  weizhi[hp_bfb[name[pic   (cell, fraction 0..1,
//                                name, portrait resource); no field: an empty roster
//   ss_b|SUBJECT|TARGET|V|CD     one action; V is  sh]subject_bfb]target_bfb]cri]rehp]
//                                subject_nq]target_nq]jid   (cri 1 critical, -1 triple,
//                                -2 sixfold, else plain; rage 0..100 as integers; jid -1 for
//                                a plain attack, -2 also breaks the target's shield); CD 1 when
//                                this use starts the skill's cooldown, else 0
//   ss_rep|E1|E2|...             heal and status events; each Ek is  wsz]bfb]rehp]nq]cd]style
//                                where wsz is the combatant numbers joined by '[' ("0[2"),
//                                style 0 heal, 1 shield, 11/12/13 buffs, else only a sound
//   ss_aw|K|CELL                 combatant K moves to CELL (cell c = column c%4, row c/4)
//   ss_js|RESULT|LINE1|LINE2     the result: 1 defeat, any other value victory (0: not known);
//                                must come after ss_a; the board shows the result 40 steps
//                                after a death that follows it (result not 0), or, failing
//                                that, once nothing has been in play for 100 steps (2 s) after
//                                it: actions that belong before the result must not lag it
//                                by more than that
//
// A message naming a combatant outside the roster: "ss_b" and "ss_rep" are dropped with a
// warning; "ss_aw" is an error (error panel) and changes nothing. A field that is not a number
// ends the handling of its message there.
#pragma once

#include <cstddef>

class zhuye;

namespace battle_messages {

// The board draws at most this many combatants.
inline constexpr std::size_t kMaxCombatants = 25;
// Entries of globle::weizhi and globle::jici.
inline constexpr std::size_t kMaxNumbers = 33;

// Registers the six battle messages and the auto-battle reply in the dispatch table.
void register_handlers();
// Binds the battle exit control and the auto-battle toggle.
void bind_controls(zhuye& z);

// Requests.
void tuoguan(zhuye& z);

}  // namespace battle_messages
