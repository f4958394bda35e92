/*
 * Shows the mailbox and the two ranking boards, and claims mails one at a time. Taps bound in
 * bind_controls open a panel and send a request; the screen is filled later, when dispatch hands
 * the reply to the handler registered under its keyword. Two lists in zhuye, list_youjian_id and
 * list_youjian_row, run in parallel and tie each listed mail to the row that shows it. A claim
 * reply is matched to its mail through the queue youjian_pending, oldest first. The rows must be
 * made before replies arrive, because the handlers write only into rows that exist.
 */
#include "features/mail.h"

#include <algorithm>

#include "core/dispatch.h"
#include "core/panels.h"
#include "core/zhuye.h"
#include "data/formulas.h"
#include "engine/lookup.h"
#include "engine/object.h"
#include "engine/runtime.h"
#include "features/chat.h"
#include "ui/bindings.h"

namespace mail {

namespace {

constexpr size_t kMailRows = 10;
constexpr size_t kRankingRows = 15;

// Does nothing when the row has no text child k, so callers need not check the layout first.
void set_text(eng::Object* row, size_t k, std::string text) {
  if (eng::Text* t = eng::child_text(row, k)) t->text = std::move(text);
}

// Field i + 1 belongs to row i, since field 0 is the keyword. An empty or absent field hides its
// row but does not end the loop, so a listing may have gaps: with fields 1 and 3 filled, the lists
// hold rows 0 and 2.
void on_youjian_get(zhuye& z, const data::Fields& f) {
  z.list_youjian_id.clear();
  z.list_youjian_row.clear();
  // The last row is never used by a listing: at most nine mails are listed.
  for (size_t i = 0; i + 1 < z.list_Image_youjian.size(); ++i) {
    eng::Object* row = z.list_Image_youjian[i];
    if (i + 1 >= f.size() || f.text(i + 1).empty()) {
      Veil_image_dis(row, 0);
      continue;
    }
    const std::string_view field = f.text(i + 1);
    // Only the first '^' separates, so the text after it may contain more of them: "12^A^B" gives
    // id 12 and the text "A^B".
    const size_t hat = field.find('^');
    if (hat == std::string_view::npos)
      throw data::field_error("youjian_get field " + std::to_string(i + 1) + ": no '^'");
    const int32_t id = data::parse_int(field.substr(0, hat), static_cast<int>(i + 1));
    Veil_image_dis(row, 1);
    // Both lists grow together and only after the id has parsed, which keeps index k meaning the
    // same mail in each.
    z.list_youjian_id.push_back(id);
    z.list_youjian_row.push_back(i);
    set_text(row, 0, std::string(field.substr(hat + 1)));
  }
}

// The reply's fields are not read: the mail it confirms is taken to be the oldest id still
// pending.
void on_lingqu_youjian(zhuye& z, const data::Fields&) {
  z.xinxi_dis("邮件领取成功.");
  // The claimed mail leaves the list and its row, so the next claim sends the next mail.
  if (z.youjian_pending.empty()) return;
  const int32_t id = z.youjian_pending.front();
  z.youjian_pending.pop_front();
  auto it = std::find(z.list_youjian_id.begin(), z.list_youjian_id.end(), id);
  // A listing that came in between may no longer hold the mail; its pending entry is used up all
  // the same.
  if (it == z.list_youjian_id.end()) return;
  const auto k = static_cast<size_t>(it - z.list_youjian_id.begin());
  if (k < z.list_youjian_row.size()) {
    // The list index is not the row index once a mail has gone. With ids 12, 15, 18 in rows 0, 1,
    // 2, claiming 12 leaves 15 at index 0 but still in row 1, so the row is looked up and erased
    // at the same k.
    const size_t row = z.list_youjian_row[k];
    if (row < z.list_Image_youjian.size()) Veil_image_dis(z.list_Image_youjian[row], 0);
    z.list_youjian_row.erase(z.list_youjian_row.begin() + static_cast<std::ptrdiff_t>(k));
  }
  z.list_youjian_id.erase(it);
}

// The tab of the board on show is lit: 0 the realm board, 1 the points board.
void light_ranking_tab(zhuye& z, size_t board) {
  constexpr eng::Color kLit{0.306f, 0.478f, 0.341f, 1};  // #4E7A57
  constexpr eng::Color kDim{0.231f, 0.322f, 0.271f, 1};  // #3B5245
  // Buttons 23 and 24 of button2 are the tabs. They are lit from the reply handlers rather than
  // from the tap, so the colour follows the board whose data is drawn.
  for (size_t k = 0; k < 2; ++k)
    if (eng::Image* tab = z.button2(23 + k).get<eng::Image>()) tab->color = k == board ? kLit : kDim;
}

// Rows are blanked, not hidden, so a shorter list leaves no names from the longer one before it.
void clear_ranking_rows(zhuye& z) {
  for (eng::Object* row : z.list_Image_paihang)
    for (size_t k = 0; k < 3; ++k) set_text(row, k, "");
}

// Entries past the fifteenth have no row: they are left out, with a warning.
size_t ranked_entries(zhuye& z, const data::Fields& f) {
  // The keyword counts in size(), hence the minus one: 19 fields are 18 players, of which 15 are
  // returned when all fifteen rows exist.
  const size_t n = f.size() - 1;
  const size_t rows = std::min(kRankingRows, z.list_Image_paihang.size());
  if (n > rows)
    z.runtime().log().warning(std::string(f.keyword()) + ": " + std::to_string(n) +
                              " players for " + std::to_string(rows) + " rows; the rest dropped");
  return std::min(n, rows);
}

// Works in two passes: the first splits each entry "name[level[score" and checks its level, the
// second redraws the board and rebuilds z.list_paihang.
void on_paihang(zhuye& z, const data::Fields& f) {
  const size_t n = ranked_entries(z, f);
  // A level that names no realm drops the whole list before anything changes.
  std::vector<std::vector<std::string_view>> entries;
  for (size_t j = 1; j <= n; ++j) {
    entries.push_back(data::split(f.text(j), '['));
    if (entries.back().size() < 3)
      throw data::field_error("paihang field " + std::to_string(j) + ": too few '[' parts");
    std::string realm;
    if (!chat::realm_of(z.runtime().log(), "paihang",
                        data::parse_int(entries.back()[1], static_cast<int>(j)), realm))
      return;
  }
  clear_ranking_rows(z);
  light_ranking_tab(z, 0);
  z.list_paihang.clear();
  for (size_t j = 1; j <= entries.size(); ++j) {
    const auto& e = entries[j - 1];
    // The level passed realm_of in the first pass. The record type is written ::paihang because
    // plain paihang names this namespace's function.
    const std::string realm = data::realm_name(data::parse_int(e[1], static_cast<int>(j)));
    ::paihang rec;
    rec.name = std::string(e[0]);
    rec.jingjie = realm;
    rec.sz = data::parse_int(e[2], static_cast<int>(j));
    eng::Object* row = z.list_Image_paihang[j - 1];
    set_text(row, 0, std::to_string(j));
    set_text(row, 1, rec.name);
    set_text(row, 2, realm);
    // Moved last, since the row's text is copied from rec.name just before.
    z.list_paihang.push_back(std::move(rec));
  }
}

// Entries are "name[points" and carry no level, so no realm check is made. z.list_paihang is left
// as the realm board filled it.
void on_paihang2(zhuye& z, const data::Fields& f) {
  const size_t n = ranked_entries(z, f);
  clear_ranking_rows(z);
  light_ranking_tab(z, 1);
  for (size_t j = 1; j <= n; ++j) {
    const auto e = data::split(f.text(j), '[');
    if (e.size() < 2) throw data::field_error("paihang2 field " + std::to_string(j) + ": no '['");
    eng::Object* row = z.list_Image_paihang[j - 1];
    set_text(row, 0, std::to_string(j));
    set_text(row, 1, std::string(e[0]));
    set_text(row, 2, "积分:" + std::string(e[1]));
  }
}

// Appends to the list, so a second call would add a second set of rows. List order is what the
// handlers use as the rank or field position.
void make_rows(std::vector<eng::Object*>& list, eng::Object& tmpl, eng::Object& parent,
               size_t count) {
  for (size_t i = 0; i < count; ++i) {
    eng::Object* row = eng::instantiate(tmpl, &parent);
    row->active = true;
    list.push_back(row);
  }
}

}  // namespace

void register_handlers() {
  dispatch::add("youjian_get", on_youjian_get);
  dispatch::add("lingqu_youjian", on_lingqu_youjian);
  dispatch::add("paihang", on_paihang);
  dispatch::add("paihang2", on_paihang2);
}

void bind_controls(zhuye& z) {
  // The handlers keep a reference to z, which must therefore outlive the controls. Each opening of
  // the panel asks for a fresh listing.
  bind_tap(z, z.button2(25), [&z] {
    Veil_dis(&z.button2(26), 1);
    get_youjian(z);
  });
  close_on_own_tap(z, z.button2(26));
  bind_tap(z, z.button2(27), [&z] { lingqu_youjian(z); });
  bind_tap(z, z.button2(5), [&z] {
    Veil_dis(&z.button2(6), 1);
    paihang(z, 0);
  });
  close_on_own_tap(z, z.button2(6));
  bind_tap(z, z.button2(23), [&z] { paihang(z, 0); });
  bind_tap(z, z.button2(24), [&z] { paihang(z, 1); });
}

void make_ranking_rows(zhuye& z) {
  make_rows(z.list_Image_paihang, *z.image(27).object(), z.container(9), kRankingRows);
}
void make_mail_rows(zhuye& z) {
  make_rows(z.list_Image_youjian, *z.image(28).object(), z.container(10), kMailRows);
}

void get_youjian(zhuye& z) {
  z.send_request("youjian_get", {""});
}

void lingqu_youjian(zhuye& z) {
  if (z.list_youjian_id.empty()) {
    z.xinxi_dis("没有要领取的邮件.");
    return;
  }
  // The first mail not claimed already: a second tap before the reply claims the next one,
  // never the same one twice (a refused claim gets no reply to pair with).
  const auto next =
      std::find_if(z.list_youjian_id.begin(), z.list_youjian_id.end(), [&z](int32_t m) {
        // With 12 and 15 listed and 12 pending, this picks 15; when each listed mail is pending,
        // the tap does nothing.
        return std::find(z.youjian_pending.begin(), z.youjian_pending.end(), m) ==
               z.youjian_pending.end();
      });
  if (next == z.list_youjian_id.end()) return;
  const int32_t id = *next;
  // Bounded: a server that never answers cannot grow it without end.
  constexpr size_t kMaxPending = 32;
  // The id is queued only once the request has gone out, since an unsent claim would have no reply
  // to take it off again.
  if (!z.send_request("lingqu_youjian", {std::to_string(id)})) return;
  if (z.youjian_pending.size() == kMaxPending) z.youjian_pending.pop_front();
  z.youjian_pending.push_back(id);
}

// sz is the board: 0 for realms, 1 for points. Both go out under one keyword, while the replies
// are told apart by paihang and paihang2.
void paihang(zhuye& z, int32_t sz) {
  z.send_request("paihang", {std::to_string(sz)});
}

}  // namespace mail
