// What the later schema migrations added, undone, so that a test can make a database of an
// older version out of today's. A new migration adds its undo here, and every test that goes
// back past it takes it in.
#pragma once

#include <string>

namespace xxs::test {

// 10 -> 11 replaced every stored identifier by its key; it has no undo: a test that goes back
// past it saves the identifiers it chose, and the migration keys them (Store::account_key).
// 9 -> 10: bans and mutes.
inline const std::string kUndoTo9 = " DROP TABLE sanctions;";

// 8 -> 9: spirit roots, reincarnations, the qi pill's end.
inline const std::string kUndoTo8 =
    " ALTER TABLE players DROP COLUMN lg0; ALTER TABLE players DROP COLUMN lg1;"
    " ALTER TABLE players DROP COLUMN lg2; ALTER TABLE players DROP COLUMN lg3;"
    " ALTER TABLE players DROP COLUMN lg4; ALTER TABLE players DROP COLUMN zs_count;"
    " ALTER TABLE players DROP COLUMN boost_until_ms;";
// 7 -> 8: the secret realm's floor and the heart demons' level.
inline const std::string kUndoTo7 =
    " ALTER TABLE players DROP COLUMN mijing_floor; ALTER TABLE players DROP COLUMN xinmo_level;";
// 6 -> 7: the arena's day and its battles used.
inline const std::string kUndoTo6 =
    " ALTER TABLE social DROP COLUMN arena_day; ALTER TABLE social DROP COLUMN arena_used;";

}  // namespace xxs::test
