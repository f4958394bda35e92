/*
 * Builds a Scene from YAML files and reports mistakes as a SceneError with file and line. Builder
 * fills the object tree in document order and follows includes, but queues behaviours until their
 * tree is complete, because their fields may refer to objects declared further down. A template is
 * built as a tree of its own and copied at each use, and its slot tags are replayed on the copy.
 * Objects, rects, components, includes and template uses are read through Props, so a misspelled
 * key stops the load. check_required_slots then compares a finished scene with a separate file of
 * expected slots.
 */
#include "engine/scene_loader.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include "engine/components.h"
#include "engine/layout.h"
#include "engine/scroll_view.h"

namespace eng {

namespace {

namespace fs = std::filesystem;

std::string line_of(const YAML::Node& n) {
  YAML::Mark m = n.Mark();
  // yaml-cpp counts lines from 0 and gives -1 for a node without a position, which is shown as
  // "?".
  return m.line >= 0 ? std::to_string(m.line + 1) : "?";
}

// "file:line" of a node.
struct Src {
  std::string file;
  std::string at(const YAML::Node& n) const { return file + ":" + line_of(n); }
  // Marked noreturn because converters such as to_float end in this call instead of a return.
  [[noreturn]] void fail(const YAML::Node& n, const std::string& msg) const {
    throw SceneError(at(n) + ": " + msg);
  }
};

// --- Scalar values -------------------------------------------------------------------------

std::string describe(const YAML::Node& n) {
  if (n.IsScalar()) return "'" + n.Scalar() + "'";
  if (n.IsSequence()) return "a list";
  if (n.IsMap()) return "a map";
  return "nothing";
}

// The whole scalar must be used up: "12px" stops after 12 and is refused. from_chars also refuses
// a leading plus, and it accepts "inf" and "nan", which isfinite then rejects.
float to_float(const Src& s, const YAML::Node& n, std::string_view what) {
  if (n.IsScalar()) {
    const std::string& t = n.Scalar();
    float f = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), f);
    if (ec == std::errc() && p == t.data() + t.size() && std::isfinite(f)) return f;
  }
  s.fail(n, std::string(what) + " must be a number, not " + describe(n));
}

// "1.5" fails because ".5" is left over, and 3000000000 fails because from_chars reports it as out
// of range for 32 bits.
int32_t to_int(const Src& s, const YAML::Node& n, std::string_view what) {
  if (n.IsScalar()) {
    const std::string& t = n.Scalar();
    int32_t v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec == std::errc() && p == t.data() + t.size()) return v;
  }
  s.fail(n, std::string(what) + " must be an integer, not " + describe(n));
}

// Only these two spellings count; "yes", "on" and "True" are errors.
bool to_bool(const Src& s, const YAML::Node& n, std::string_view what) {
  if (n.IsScalar() && n.Scalar() == "true") return true;
  if (n.IsScalar() && n.Scalar() == "false") return false;
  s.fail(n, std::string(what) + " must be true or false, not " + describe(n));
}

std::string to_string(const Src& s, const YAML::Node& n, std::string_view what) {
  // A key written with nothing after it is null and reads as an empty text, not as an error.
  if (n.IsNull()) return {};
  if (n.IsScalar()) return n.Scalar();
  s.fail(n, std::string(what) + " must be a text, not " + describe(n));
}

Color to_color(const Src& s, const YAML::Node& n, std::string_view what) {
  if (n.IsSequence() && (n.size() == 3 || n.size() == 4)) {
    // Alpha stays 1 when only three channels are given, so [1, 0, 0] is opaque red.
    float c[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < n.size(); ++i) {
      c[i] = to_float(s, n[i], what);
      if (c[i] < 0 || c[i] > 1) s.fail(n[i], std::string(what) + " channels run from 0 to 1");
    }
    return {c[0], c[1], c[2], c[3]};
  }
  if (n.IsScalar())
    if (auto c = parse_hex_color(n.Scalar())) return *c;
  s.fail(n, std::string(what) + " must be [r, g, b, a] or \"#RRGGBB[AA]\", not " + describe(n));
}

Vec2 to_vec2(const Src& s, const YAML::Node& n, std::string_view what) {
  if (!n.IsSequence() || n.size() != 2) s.fail(n, std::string(what) + " must be [x, y]");
  return {to_float(s, n[0], what), to_float(s, n[1], what)};
}

// The caller picks the z for a two-number list: positions and rotations pass 0, scales pass 1 so
// that depth is not flattened.
Vec3 to_vec3(const Src& s, const YAML::Node& n, std::string_view what, float z_default) {
  if (!n.IsSequence() || (n.size() != 2 && n.size() != 3))
    s.fail(n, std::string(what) + " must be [x, y] or [x, y, z]");
  return {to_float(s, n[0], what), to_float(s, n[1], what),
          n.size() == 3 ? to_float(s, n[2], what) : z_default};
}

template <class E>
E to_enum(const Src& s, const YAML::Node& n, std::string_view what,
          std::initializer_list<std::pair<const char*, E>> table) {
  if (n.IsScalar())
    for (auto& [name, v] : table)
      if (n.Scalar() == name) return v;
  // The message is built from the same table that is searched, so a new value shows up in it
  // without further work.
  std::string names;
  for (auto& [name, v] : table) names += (names.empty() ? "" : ", ") + std::string(name);
  s.fail(n, std::string(what) + " must be one of " + names + ", not " + describe(n));
}

// A map whose keys must all be known: each read marks its key, finish() rejects the rest.
class Props {
 public:
  Props(const Src& s, const YAML::Node& n, std::string what)
      : s_(s), n_(n), what_(std::move(what)) {
    // Null is accepted as a map without properties, so a component can be written as its bare
    // kind.
    if (!n.IsNull() && !n.IsMap()) s.fail(n, what_ + " must be a map of properties");
  }
  YAML::Node get(const char* key) {
    // Marked even when the key is absent, since finish() only asks whether the reader knows the
    // key.
    used_.insert(key);
    if (!n_.IsMap()) return YAML::Node(YAML::NodeType::Undefined);
    return n_[key];
  }
  template <class F>
  void with(const char* key, F&& apply) {
    // An absent key never reaches apply, so the target keeps its default. A key with an empty
    // value is defined and does reach it: to_float then refuses it, while to_string takes it as
    // empty.
    YAML::Node v = get(key);
    if (v.IsDefined()) apply(v);
  }
  // Must come after the last get or with, because a key not yet read by then counts as unknown. In
  // an image, "colour: red" fails here with "unknown key 'colour' in image".
  void finish() const {
    if (!n_.IsMap()) return;
    for (auto it = n_.begin(); it != n_.end(); ++it) {
      std::string k = it->first.Scalar();
      if (!used_.count(k)) s_.fail(it->first, "unknown key '" + k + "' in " + what_);
    }
  }
  const Src& src() const { return s_; }

 private:
  // Held by reference, so the Src must outlive the Props.
  const Src& s_;
  const YAML::Node n_;
  std::string what_;
  std::set<std::string> used_;
};

// --- Components ----------------------------------------------------------------------------

void apply_component(Object& o, const std::string& kind, Props& p, const YAML::Node& key_node) {
  const Src& s = p.src();
  auto f = [&](const char* k, auto&& set) {
    p.with(k, [&](const YAML::Node& v) { set(to_float(s, v, k)); });
  };
  auto i = [&](const char* k, auto&& set) {
    p.with(k, [&](const YAML::Node& v) { set(to_int(s, v, k)); });
  };
  auto b = [&](const char* k, auto&& set) {
    p.with(k, [&](const YAML::Node& v) { set(to_bool(s, v, k)); });
  };
  auto str = [&](const char* k, auto&& set) {
    p.with(k, [&](const YAML::Node& v) { set(to_string(s, v, k)); });
  };
  auto col = [&](const char* k, auto&& set) {
    p.with(k, [&](const YAML::Node& v) { set(to_color(s, v, k)); });
  };
  // Both ends of the range are allowed. out is written only when the key is present, so the
  // caller's starting value serves as the default.
  auto unit = [&](const char* k, float& out) {
    p.with(k, [&](const YAML::Node& v) {
      float x = to_float(s, v, k);
      if (x < 0 || x > 1) s.fail(v, std::string(k) + " runs from 0 to 1");
      out = x;
    });
  };

  if (kind == "text") {
    auto* t = o.add<Text>();
    str("text", [&](std::string v) { t->text = std::move(v); });
    col("color", [&](Color c) { t->color = c; });
    i("size", [&](int v) { t->font_size = v; });
    p.with("align", [&](const YAML::Node& v) {
      t->halign = to_enum<HAlign>(
          s, v, "align",
          {{"left", HAlign::Left}, {"center", HAlign::Center}, {"right", HAlign::Right}});
    });
    p.with("valign", [&](const YAML::Node& v) {
      t->valign = to_enum<VAlign>(
          s, v, "valign",
          {{"top", VAlign::Top}, {"middle", VAlign::Middle}, {"bottom", VAlign::Bottom}});
    });
    p.with("overflow", [&](const YAML::Node& v) {
      t->overflow = to_enum<Overflow>(s, v, "overflow",
                                      {{"wrap", Overflow::Wrap},
                                       {"truncate", Overflow::Truncate},
                                       {"overflow", Overflow::Overflow}});
    });
    f("line_spacing", [&](float v) { t->line_spacing = v; });
    b("rich", [&](bool v) { t->rich = v; });
  } else if (kind == "image") {
    auto* im = o.add<Image>();
    str("sprite", [&](std::string v) { im->sprite = std::move(v); });
    col("color", [&](Color c) { im->color = c; });
    // The fill is set through a method, so it is read into a local first; an image without the key
    // gets a fill of 1.
    float fill = 1;
    unit("fill", fill);
    im->set_fill(fill);
    p.with("fill_method", [&](const YAML::Node& v) {
      im->fill_method = to_enum<FillMethod>(s, v, "fill_method",
                                            {{"none", FillMethod::None},
                                             {"horizontal", FillMethod::Horizontal},
                                             {"vertical", FillMethod::Vertical},
                                             {"radial", FillMethod::Radial}});
    });
    i("fill_origin", [&](int v) { im->fill_origin = v; });
    b("raycast", [&](bool v) { im->raycast_target = v; });
  } else if (kind == "button") {
    auto* bt = o.add<Button>();
    b("interactable", [&](bool v) { bt->interactable = v; });
  } else if (kind == "scrollbar") {
    auto* sb = o.add<ScrollBar>();
    float value = 0;
    unit("value", value);
    // Runs with 0 when the file gives no value.
    sb->set_value_silently(value);
    b("vertical", [&](bool v) { sb->vertical = v; });
    unit("handle_size", sb->handle_size);
    b("interactable", [&](bool v) { sb->interactable = v; });
  } else if (kind == "input") {
    auto* in = o.add<InputField>();
    str("text", [&](std::string v) { in->text = std::move(v); });
    str("placeholder", [&](std::string v) { in->placeholder = std::move(v); });
    i("limit", [&](int v) { in->character_limit = v; });
    b("interactable", [&](bool v) { in->interactable = v; });
  } else if (kind == "group") {
    auto* g = o.add<CanvasGroup>();
    unit("alpha", g->alpha);
    b("interactable", [&](bool v) { g->interactable = v; });
    b("hit", [&](bool v) { g->blocks_raycasts = v; });
  } else if (kind == "animator") {
    auto* a = o.add<Animator>();
    str("controller", [&](std::string v) { a->controller = std::move(v); });
    p.with("params", [&](const YAML::Node& v) {
      if (!v.IsMap()) s.fail(v, "params must be a map of names to integers");
      for (auto it = v.begin(); it != v.end(); ++it)
        a->set_integer(it->first.Scalar(), to_int(s, it->second, "parameter"));
    });
  } else if (kind == "audio") {
    auto* a = o.add<AudioSource>();
    str("clip", [&](std::string v) { a->clip = std::move(v); });
    unit("volume", a->volume);
    b("loop", [&](bool v) { a->loop = v; });
    b("play_on_awake", [&](bool v) { a->play_on_awake = v; });
  } else if (kind == "renderer") {
    auto* r = o.add<Renderer>();
    i("order", [&](int v) { r->sorting_order = v; });
    p.with("keywords", [&](const YAML::Node& v) {
      if (!v.IsSequence()) s.fail(v, "keywords must be a list");
      for (auto&& k : v) r->material.enable_keyword(to_string(s, k, "keyword"));
    });
    p.with("colors", [&](const YAML::Node& v) {
      if (!v.IsMap()) s.fail(v, "colors must be a map of names to colours");
      for (auto it = v.begin(); it != v.end(); ++it)
        r->material.set_color(it->first.Scalar(), to_color(s, it->second, "colour"));
    });
  } else if (kind == "layer") {
    auto* l = o.add<DrawLayer>();
    b("override", [&](bool v) { l->override_sorting = v; });
    i("order", [&](int v) { l->order = v; });
  } else if (kind == "layout") {
    auto* l = o.add<LayoutGroup>();
    p.with("direction", [&](const YAML::Node& v) {
      l->direction =
          to_enum<LayoutGroup::Direction>(s, v, "direction",
                                          {{"vertical", LayoutGroup::Direction::Vertical},
                                           {"horizontal", LayoutGroup::Direction::Horizontal},
                                           {"grid", LayoutGroup::Direction::Grid}});
    });
    f("spacing", [&](float v) { l->spacing = v; });
    f("padding", [&](float v) { l->padding = v; });
    p.with("cell", [&](const YAML::Node& v) { l->cell = to_vec2(s, v, "cell"); });
  } else if (kind == "scroll_view") {
    auto* v = o.add<ScrollView>();
    // Only the lower end is limited here. The length of the list is not known until layout, after
    // which Runtime::frame passes the offset through scroll_to.
    f("offset", [&](float x) { v->offset = std::max(0.0f, x); });
    p.with("step", [&](const YAML::Node& n) {
      const float x = to_float(s, n, "step");
      if (!(x > 0)) s.fail(n, "step must be more than 0");
      v->step = x;
    });
  } else if (kind == "layer_hit") {
    o.add<LayerHitTester>();
  } else {
    // Reported at the key rather than at its properties, so the line shown is the one with the
    // wrong word.
    s.fail(key_node,
           "unknown component kind '" + kind +
               "' (text, image, button, scrollbar, input, group, animator, audio, renderer, "
               "layer, layer_hit, layout, scroll_view)");
  }
  // Every branch has made its reads by now, so whatever is left unmarked is a key this kind does
  // not have.
  p.finish();
}

// --- Slots ---------------------------------------------------------------------------------

struct SlotTag {
  std::string kind;
  size_t index = 0;
};

// These kinds must carry a number in their tag, and messages print it; for other kinds the number
// may be left out and is then 0.
bool numbered_kind(std::string_view k) {
  return k == "text" || k == "image" || k == "button" || k == "button2" || k == "scrollbar" ||
         k == "input" || k == "container";
}

// Lets two spellings name one array: "arry_text 3" and "text 3" both become text 3 and so clash as
// duplicates. A name that is not listed passes through unchanged.
std::string canonical_kind(const std::string& k) {
  static const std::map<std::string, std::string, std::less<>> aliases = {
      {"arry_text", "text"},           {"arry_image", "image"}, {"arry_button", "button"},
      {"arry_button2", "button2"},     {"arry_input", "input"}, {"fuqinC", "container"},
      {"arry_scrollbar", "scrollbar"},
  };
  auto it = aliases.find(k);
  return it == aliases.end() ? k : it->second;
}

bool valid_kind_name(std::string_view k) {
  if (k.empty()) return false;
  for (char c : k)
    if (!(std::islower(static_cast<unsigned char>(c)) ||
          std::isdigit(static_cast<unsigned char>(c)) || c == '_' || c == '.'))
      return false;
  return true;
}

// "text 3" gives kind text, index 3, and "board" gives board, index 0. "text" alone is refused
// because the kind is numbered, while "board 2" is accepted with index 2.
SlotTag parse_slot(const Src& s, const YAML::Node& n) {
  std::string t = to_string(s, n, "slot");
  SlotTag tag;
  size_t sp = t.find(' ');
  // Without a space sp is npos, and substr then takes the whole text.
  tag.kind = canonical_kind(t.substr(0, sp));
  if (!valid_kind_name(tag.kind)) s.fail(n, "bad slot '" + t + "'");
  if (sp != std::string::npos) {
    std::string num = t.substr(sp + 1);
    auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), tag.index);
    // Slots::set grows its array to index + 1, so the limit keeps a mistyped number from
    // allocating a huge one. "text 3 4" fails as well, since parsing stops at the second space.
    if (ec != std::errc() || p != num.data() + num.size() || num.empty() || tag.index > 100000)
      s.fail(n, "bad slot number in '" + t + "'");
  } else if (numbered_kind(tag.kind)) {
    s.fail(n, "slot " + tag.kind + " needs a number, as in '" + tag.kind + " 3'");
  }
  return tag;
}

// A single tag and a list are both allowed, so one widget can sit in several slots.
std::vector<SlotTag> parse_slots(const Src& s, const YAML::Node& n) {
  std::vector<SlotTag> out;
  if (n.IsSequence())
    for (auto&& e : n) out.push_back(parse_slot(s, e));
  else
    out.push_back(parse_slot(s, n));
  return out;
}

// The component a widget needs to sit in an array of the controller.
const char* required_component(std::string_view kind) {
  if (kind == "text") return "text";
  if (kind == "image") return "image";
  if (kind == "scrollbar") return "scrollbar";
  if (kind == "input") return "input";
  // Null means no demand: assign_slot then takes any object, as it does for buttons and
  // containers.
  return nullptr;
}

bool has_component_kind(const Object& o, std::string_view kind) {
  for (auto& c : o.components())
    if (c->kind() == kind) return true;
  return false;
}

// --- Behaviour fields ----------------------------------------------------------------------

class YamlFields : public FieldReader {
 public:
  // Borrows the Src and both objects, so it is good only for the factory call it is made for.
  YamlFields(const Src& s, YAML::Node n, Object* self, Object* root)
      : s_(s), n_(std::move(n)), self_(self), root_(root) {}

  bool has(std::string_view field) const override {
    // "type" chooses the factory and is hidden from the behaviour here and in node(), so a
    // behaviour cannot have a field of that name.
    return field != "type" && n_[std::string(field)].IsDefined();
  }
  int32_t get_int(std::string_view field, int32_t def) const override {
    auto v = node(field);
    return v.IsDefined() ? to_int(s_, v, field) : def;
  }
  float get_float(std::string_view field, float def) const override {
    auto v = node(field);
    return v.IsDefined() ? to_float(s_, v, field) : def;
  }
  bool get_bool(std::string_view field, bool def) const override {
    auto v = node(field);
    return v.IsDefined() ? to_bool(s_, v, field) : def;
  }
  std::string get_string(std::string_view field, std::string_view def) const override {
    auto v = node(field);
    return v.IsDefined() ? to_string(s_, v, field) : std::string(def);
  }
  Color get_color(std::string_view field, Color def) const override {
    auto v = node(field);
    return v.IsDefined() ? to_color(s_, v, field) : def;
  }
  // An absent or null field gives null, but a path that leads nowhere stops the load.
  // "/panel/title" is looked up as panel/title from the root of the tree, and "title" from the
  // behaviour's own object. Inside a template the root is the template's, so its references cannot
  // reach the live scene.
  Object* get_object(std::string_view field) const override {
    auto v = node(field);
    if (!v.IsDefined() || v.IsNull()) return nullptr;
    std::string path = to_string(s_, v, field);
    Object* o =
        path.starts_with('/') ? root_->find(std::string_view(path).substr(1)) : self_->find(path);
    if (!o)
      s_.fail(v, "reference '" + path + "' in " + std::string(field) + " does not resolve from " +
                     self_->path());
    return o;
  }
  Object* self() const override { return self_; }

 private:
  YAML::Node node(std::string_view field) const {
    if (field == "type") return YAML::Node(YAML::NodeType::Undefined);
    return n_[std::string(field)];
  }
  const Src& s_;
  const YAML::Node n_;
  Object* self_;
  Object* root_;
};

// --- The builder ---------------------------------------------------------------------------

struct PendingBehaviour {
  // A copy, because the Src in load_file is gone by the time the queue is worked through.
  Src src;
  YAML::Node node;
  Object* object;
};

// Where a slot tag sits inside a template: child indices from the template's root.
struct TemplateSlot {
  std::vector<size_t> path;
  SlotTag tag;
};

struct TemplateInfo {
  // The file and line of the declaration, quoted when the name is declared a second time.
  std::string where;
  std::vector<TemplateSlot> slots;
};

// The state of one tree being built: the live scene or one template.
struct Tree {
  Object* root = nullptr;
  // Decides what assign_slot does with a tag: record it for later copies, or fill the slot in the
  // scene.
  bool is_template = false;
  std::vector<PendingBehaviour> behaviours;
  std::vector<TemplateSlot> template_slots;
};

class Builder {
 public:
  Builder(fs::path dir, Scene& scene, const SceneLoadOptions& opt,
          std::vector<std::string>& skipped)
      : dir_(std::move(dir)), scene_(scene), opt_(opt), skipped_(skipped) {}

  void build_scene(const fs::path& file) {
    Tree live;
    live.root = &scene_.root();
    // There is no including file to blame here, hence the null. stack_ is still empty at this
    // point, so the cycle check in load_file cannot use that pointer.
    load_file(file, nullptr, YAML::Node(), live, *live.root);
    create_behaviours(live);
  }

 private:
  YAML::Node parse(const fs::path& file, const Src* from, const YAML::Node& from_node) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
      // A missing include is reported at the entry that asked for it, since the absent file has no
      // lines to point to.
      if (from) from->fail(from_node, "missing include: no scene file " + file.string());
      throw SceneError(file.string() + ":1: no such scene file");
    }
    try {
      return YAML::LoadFile(file.string());
    } catch (const YAML::Exception& e) {
      throw SceneError(file.string() + ":" + std::to_string(e.mark.line + 1) + ": " + e.msg);
    }
  }

  void load_file(const fs::path& file, const Src* from, const YAML::Node& from_node, Tree& tree,
                 Object& parent) {
    // Brings different spellings of one path to the same form for the cycle check. The weak
    // variant accepts a path that does not exist, which leaves the error for a missing file to
    // parse.
    fs::path canon = fs::weakly_canonical(file);
    if (std::find(stack_.begin(), stack_.end(), canon) != stack_.end())
      from->fail(from_node, "include cycle through " + file.string());
    // Holds only the files being read right now: a file that includes itself, directly or through
    // others, is refused, while including it twice in a row is not a cycle.
    stack_.push_back(canon);
    YAML::Node doc = parse(file, from, from_node);
    Src s{file.string()};
    // An empty file parses as null and adds nothing.
    if (!doc.IsNull()) {
      Props top(s, doc, "a scene file");
      // Read before the objects whatever their order in the file, so objects can use templates
      // declared below them. Declarations go to the whole load, so entries after an include can
      // use the templates of the included file.
      top.with("templates", [&](const YAML::Node& t) {
        if (!t.IsMap()) s.fail(t, "templates must be a map of names to objects");
        for (auto it = t.begin(); it != t.end(); ++it) declare_template(s, it->first, it->second);
      });
      top.with("objects", [&](const YAML::Node& objs) {
        if (!objs.IsSequence()) s.fail(objs, "objects must be a list");
        for (auto&& e : objs) build_entry(s, e, tree, parent);
      });
      top.finish();
    }
    stack_.pop_back();
  }

  void declare_template(const Src& s, const YAML::Node& key, const YAML::Node& body) {
    std::string name = to_string(s, key, "template name");
    if (name.empty()) s.fail(key, "a template needs a name");
    // Names are shared by all files of a load, so a file that declares templates can be included
    // only once.
    if (auto it = info_.find(name); it != info_.end())
      s.fail(key, "template '" + name + "' is already declared at " + it->second.where);
    if (!body.IsMap()) s.fail(body, "template '" + name + "' must be an object entry");
    // Starts with the template's name, which stays unless the body gives its own.
    auto root = std::make_unique<Object>(name);
    Tree t;
    t.root = root.get();
    t.is_template = true;
    fill_object(s, body, t, *root, /*name_required=*/false);
    create_behaviours(t);
    // Registered only once it is complete, so a template that uses itself, or one declared later,
    // fails with "unknown template".
    info_[name] = TemplateInfo{s.at(key), std::move(t.template_slots)};
    scene_.templates[name] = std::move(root);
  }

  // An entry of an objects or children list: an object, an include or a template use.
  void build_entry(const Src& s, const YAML::Node& e, Tree& tree, Object& parent) {
    if (!e.IsMap()) s.fail(e, "an object entry must be a map");
    // The first matching form wins and its Props refuses the keys of the others, so an entry with
    // both include and use fails on "use".
    if (e["include"].IsDefined()) {
      Props p(s, e, "an include");
      std::string rel = to_string(s, p.get("include"), "include");
      Object* under = &parent;
      p.with("under", [&](const YAML::Node& u) {
        std::string path = to_string(s, u, "under");
        // Searches what has been built so far, so the target must come earlier in the list than
        // the include.
        under = parent.find(path);
        if (!under) s.fail(u, "under: no object '" + path + "' below " + parent.path());
      });
      p.finish();
      load_file(resolve_include(s, e["include"], rel), &s, e["include"], tree, *under);
      return;
    }
    if (e["use"].IsDefined()) {
      use_template(s, e, tree, parent);
      return;
    }
    // The name is a placeholder that fill_object replaces, since it requires one here.
    Object* o = parent.create_child("object");
    fill_object(s, e, tree, *o, /*name_required=*/true);
  }

  // Includes are relative to the scenes directory, not to the file that contains them:
  // "panels/top.yaml" is the same file from anywhere. Empty and absolute paths are refused, as is
  // any path with a ".." part; a part such as "..a" is an ordinary name.
  fs::path resolve_include(const Src& s, const YAML::Node& n, const std::string& rel) {
    fs::path p(rel);
    bool escapes = rel.empty() || p.is_absolute();
    for (auto& part : p)
      if (part == "..") escapes = true;
    if (escapes) s.fail(n, "include '" + rel + "' must be a path inside the scenes directory");
    return dir_ / p;
  }

  // The order of the reads decides, not the order in the file: stretch comes first, so anchors and
  // size can adjust it. With stretch true and size [-20, 0] the anchors run from 0 to 1 and
  // size_delta is -20, 0. Writing stretch: false changes nothing.
  void apply_rect(const Src& s, const YAML::Node& n, Object& o) {
    Props p(s, n, "rect");
    p.with("stretch", [&](const YAML::Node& v) {
      if (to_bool(s, v, "stretch")) {
        o.rect.anchor_min = {0, 0};
        o.rect.anchor_max = {1, 1};
        o.rect.size_delta = {0, 0};
      }
    });
    p.with("anchors", [&](const YAML::Node& v) {
      if (!v.IsSequence() || v.size() != 4)
        s.fail(v, "anchors must be [min x, min y, max x, max y]");
      o.rect.anchor_min = {to_float(s, v[0], "anchors"), to_float(s, v[1], "anchors")};
      o.rect.anchor_max = {to_float(s, v[2], "anchors"), to_float(s, v[3], "anchors")};
    });
    p.with("size", [&](const YAML::Node& v) { o.rect.size_delta = to_vec2(s, v, "size"); });
    p.with("pivot", [&](const YAML::Node& v) { o.rect.pivot = to_vec2(s, v, "pivot"); });
    p.with("position", [&](const YAML::Node& v) { o.position = to_vec3(s, v, "position", 0); });
    p.finish();
  }

  // The properties an object entry and a template use share.
  void apply_placement(const Src& s, Props& p, Object& o) {
    p.with("rect", [&](const YAML::Node& v) { apply_rect(s, v, o); });
    // Read after rect, so it wins over a position given inside the rect.
    p.with("position", [&](const YAML::Node& v) { o.position = to_vec3(s, v, "position", 0); });
    // A single number turns the object about z; a list gives x, y and optionally z.
    p.with("rotation", [&](const YAML::Node& v) {
      o.rotation =
          v.IsSequence() ? to_vec3(s, v, "rotation", 0) : Vec3{0, 0, to_float(s, v, "rotation")};
    });
    p.with("scale", [&](const YAML::Node& v) { o.scale = to_vec3(s, v, "scale", 1); });
    p.with("active", [&](const YAML::Node& v) { o.active = to_bool(s, v, "active"); });
  }

  // Fills o from an object entry or a template body. Components are read before slots because
  // assign_slot looks for the component a slot needs, whatever the order in the file. o may
  // already have children when the name is refused, but any error abandons the whole load.
  void fill_object(const Src& s, const YAML::Node& e, Tree& tree, Object& o, bool name_required) {
    Props p(s, e, "an object");
    YAML::Node name = p.get("name");
    if (name.IsDefined())
      o.name = to_string(s, name, "name");
    else if (name_required)
      s.fail(e, "an object needs a name");
    // Paths use '/' to separate names, so an object with one in its name could not be referred to.
    if (o.name.empty() || o.name.find('/') != std::string::npos)
      s.fail(name.IsDefined() ? name : e, "an object name must be non-empty and without '/'");
    apply_placement(s, p, o);
    p.with("components", [&](const YAML::Node& cs) {
      auto add = [&](const YAML::Node& key, const YAML::Node& props) {
        std::string kind = to_string(s, key, "component kind");
        Props cp(s, props, kind);
        apply_component(o, kind, cp, key);
      };
      // Components may be a map of kinds or a list. A list entry is either a bare kind such as
      // layer_hit or a map with exactly one kind, and both forms are added in file order.
      if (cs.IsMap()) {
        for (auto it = cs.begin(); it != cs.end(); ++it) add(it->first, it->second);
      } else if (cs.IsSequence()) {
        for (auto&& c : cs) {
          if (c.IsScalar()) {
            add(c, YAML::Node());
          } else if (c.IsMap() && c.size() == 1) {
            auto it = c.begin();
            add(it->first, it->second);
          } else {
            s.fail(c, "a component is written as 'kind: {properties}'");
          }
        }
      } else {
        s.fail(cs, "components must be a list");
      }
    });
    p.with("slot", [&](const YAML::Node& v) {
      // Errors for a list of tags point to the whole slot value, not to the single tag.
      for (auto& tag : parse_slots(s, v)) assign_slot(s, v, tree, o, tag);
    });
    p.with("behaviours", [&](const YAML::Node& bs) {
      if (!bs.IsSequence()) s.fail(bs, "behaviours must be a list");
      for (auto&& b : bs) {
        if (!b.IsMap() || !b["type"].IsDefined())
          s.fail(b, "a behaviour is written as {type: name, field: value, ...}");
        tree.behaviours.push_back({s, b, &o});
      }
    });
    p.with("children", [&](const YAML::Node& ch) {
      if (!ch.IsSequence()) s.fail(ch, "children must be a list");
      for (auto&& c : ch) build_entry(s, c, tree, o);
    });
    p.finish();
  }

  // Copies a declared template under parent and applies the few properties a use may change: name,
  // placement and slot. Other keys, such as components or children, are refused by finish().
  void use_template(const Src& s, const YAML::Node& e, Tree& tree, Object& parent) {
    Props p(s, e, "a template use");
    YAML::Node use = p.get("use");
    std::string name = to_string(s, use, "use");
    const Object* tmpl = scene_.find_template(name);
    if (!tmpl) s.fail(use, "unknown template '" + name + "'");
    Object* copy = instantiate(*tmpl, &parent);
    p.with("name", [&](const YAML::Node& v) {
      copy->name = to_string(s, v, "name");
      if (copy->name.empty() || copy->name.find('/') != std::string::npos)
        s.fail(v, "an object name must be non-empty and without '/'");
    });
    apply_placement(s, p, *copy);
    // Read now so that finish() knows the key, but applied last, after the tags of the template.
    YAML::Node own_slot = p.get("slot");
    p.finish();
    // Each copy asks for the same slots, so using a template with a tag below its root twice in
    // the live scene fails as a duplicate.
    for (auto& ts : info_[name].slots) {
      // The entry's own slot replaces the template root's tags.
      if (ts.path.empty() && own_slot.IsDefined()) continue;
      Object* target = copy;
      // The copy has its children in the template's order, so the recorded indices lead to the
      // matching object.
      for (size_t i : ts.path) target = target->child(i);
      // Within the body of another template this records the tag again with a path from the outer
      // root, so nested templates pass their tags outwards.
      assign_slot(s, use, tree, *target, ts.tag);
    }
    if (own_slot.IsDefined())
      for (auto& tag : parse_slots(s, own_slot)) assign_slot(s, own_slot, tree, *copy, tag);
  }

  void assign_slot(const Src& s, const YAML::Node& n, Tree& tree, Object& o, const SlotTag& tag) {
    std::string label = tag.kind + (numbered_kind(tag.kind) ? " " + std::to_string(tag.index) : "");
    if (const char* need = required_component(tag.kind); need && !has_component_kind(o, need))
      s.fail(n, "slot " + label + " needs a " + need + " component on " + o.name);
    if (tree.is_template) {
      // Climbs from the object to the template's root and puts each child index in front: the
      // third child of the root's second child gives {1, 2}. The root itself gives an empty path,
      // which use_template tests for.
      std::vector<size_t> path;
      for (const Object* cur = &o; cur != tree.root; cur = cur->parent()) {
        const Object* par = cur->parent();
        size_t idx = 0;
        while (par->child(idx) != cur) ++idx;
        path.insert(path.begin(), idx);
      }
      tree.template_slots.push_back({std::move(path), tag});
      return;
    }
    auto key = std::make_pair(tag.kind, tag.index);
    // Slots::set would overwrite silently, so a taken slot is caught here and the message names
    // the place that took it first.
    if (auto it = slot_where_.find(key); it != slot_where_.end())
      s.fail(n, "duplicate slot " + label + " (first at " + it->second + ")");
    slot_where_[key] = s.at(n);
    scene_.slots.set(tag.kind, tag.index, &o);
  }

  // Creates the queued behaviours in document order and attaches each to its object. It must run
  // after the tree is complete and before its root goes away.
  void create_behaviours(Tree& tree) {
    for (auto& pb : tree.behaviours) {
      const YAML::Node& node = pb.node;
      std::string type = to_string(pb.src, node["type"], "type");
      const BehaviourFactory* f = BehaviourRegistry::find(type);
      if (!f) {
        if (opt_.skip_unknown_behaviours) {
          // Each type is listed once. The list belongs to the SceneLoader, so it adds up over
          // several loads.
          if (std::find(skipped_.begin(), skipped_.end(), type) == skipped_.end())
            skipped_.push_back(type);
          continue;
        }
        pb.src.fail(node["type"], "unknown behaviour type '" + type + "'");
      }
      YamlFields fields(pb.src, pb.node, pb.object, tree.root);
      std::unique_ptr<Behaviour> b;
      try {
        b = (*f)(fields);
      } catch (const SceneError&) {
        // An error from YamlFields already names its file and line, so it passes on without a
        // second position.
        throw;
      } catch (const std::exception& ex) {
        pb.src.fail(pb.node, "behaviour " + type + ": " + ex.what());
      }
      if (!b) pb.src.fail(pb.node, "behaviour " + type + " could not be created");
      pb.object->add_component(std::move(b));
    }
    tree.behaviours.clear();
  }

  fs::path dir_;
  Scene& scene_;
  const SceneLoadOptions& opt_;
  std::vector<std::string>& skipped_;
  // The files being read, outermost first.
  std::vector<fs::path> stack_;
  std::map<std::string, TemplateInfo, std::less<>> info_;
  // Where each filled slot of the live scene was tagged, as file and line.
  std::map<std::pair<std::string, size_t>, std::string> slot_where_;
};

// The name becomes a file name in load, so dots and slashes are out: "main_2" passes, "Main" and
// "a/b" do not.
bool valid_scene_name(std::string_view n) {
  if (n.empty() || n.size() > 64) return false;
  for (char c : n)
    if (!(std::islower(static_cast<unsigned char>(c)) ||
          std::isdigit(static_cast<unsigned char>(c)) || c == '_'))
      return false;
  return true;
}

}  // namespace

// Takes six or eight digits in either case. "#FF8000" gives 1, 128 / 255 = about 0.502, 0 and
// alpha 1; anything malformed gives nullopt, and to_color then words the error.
std::optional<Color> parse_hex_color(std::string_view t) {
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if ((t.size() != 7 && t.size() != 9) || t[0] != '#') return std::nullopt;
  float c[4] = {1, 1, 1, 1};
  // Digit pairs start at 1, 3, 5 and, with nine characters, 7, so a short form never touches the
  // alpha.
  for (size_t i = 0; i * 2 + 1 < t.size(); ++i) {
    int hi = hex(t[1 + i * 2]), lo = hex(t[2 + i * 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    c[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  return Color{c[0], c[1], c[2], c[3]};
}

SceneLoader::SceneLoader(std::filesystem::path scenes_dir, SceneLoadOptions options)
    : dir_(std::move(scenes_dir)), options_(options) {}

std::unique_ptr<Scene> SceneLoader::load(std::string_view scene_name) {
  if (!valid_scene_name(scene_name))
    throw SceneError("bad scene name '" + std::string(scene_name) +
                     "' (lowercase letters, digits and _)");
  auto scene = std::make_unique<Scene>(std::string(scene_name));
  // New for each load, so templates and taken slots do not carry over from one scene to the next.
  Builder b(dir_, *scene, options_, skipped_);
  b.build_scene(dir_ / (std::string(scene_name) + ".yaml"));
  return scene;
}

Runtime::SceneFactory make_scene_source(std::filesystem::path assets_dir) {
  return
      [dir = assets_dir / "scenes"](std::string_view name) { return SceneLoader(dir).load(name); };
}

// Collects a line for each widget that is missing or lacks its component, so one run shows them
// all. A mistake in the requirements file itself throws instead.
std::vector<std::string> check_required_slots(const Scene& scene,
                                              const std::filesystem::path& slots_file) {
  YAML::Node doc;
  try {
    doc = YAML::LoadFile(slots_file.string());
  } catch (const YAML::BadFile&) {
    // BadFile is a kind of YAML::Exception without a useful line, so it has to be caught ahead of
    // the general handler.
    throw SceneError(slots_file.string() + ":1: cannot read the slot requirements");
  } catch (const YAML::Exception& e) {
    throw SceneError(slots_file.string() + ":" + std::to_string(e.mark.line + 1) + ": " + e.msg);
  }
  Src s{slots_file.string()};
  std::vector<std::string> problems;
  if (!doc.IsMap()) s.fail(doc, "expected a map of scene names");
  YAML::Node req = doc[scene.name];
  // A scene that is not listed has no requirements and gives an empty result.
  if (!req.IsDefined() || req.IsNull()) return problems;
  if (!req.IsMap()) s.fail(req, "expected a map of slot kinds");
  auto check = [&](const std::string& kind, size_t index, const YAML::Node& need_node) {
    std::string need = to_string(s, need_node, "component kind");
    std::string label = kind + (numbered_kind(kind) ? " " + std::to_string(index) : "");
    const Object* o = scene.slots.get(kind, index);
    if (!o)
      problems.push_back("scene " + scene.name + ": no widget in slot " + label);
    else if (!has_component_kind(*o, need))
      problems.push_back("scene " + scene.name + ": slot " + label + " (" + o->path() +
                         ") has no " + need + " component");
  };
  for (auto it = req.begin(); it != req.end(); ++it) {
    std::string kind = canonical_kind(it->first.Scalar());
    if (!it->second.IsMap()) {
      // The short form, a kind with a component name, asks for slot 0.
      check(kind, 0, it->second);
      continue;
    }
    for (auto jt = it->second.begin(); jt != it->second.end(); ++jt) {
      std::string key = jt->first.Scalar();
      size_t lo = 0, hi = 0;
      size_t dash = key.find('-');
      auto num = [&](std::string_view t, size_t& out) {
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
        if (ec != std::errc() || p != t.data() + t.size() || t.empty() || out > 100000)
          s.fail(jt->first, "expected a slot number or a range like 3-9, not '" + key + "'");
      };
      // "3-9" gives lo 3 and hi 9, so seven slots are checked. "4" has no dash and checks 4 alone;
      // "3-" fails on its empty end and "9-3" as an empty range.
      num(std::string_view(key).substr(0, dash), lo);
      hi = lo;
      if (dash != std::string::npos) num(std::string_view(key).substr(dash + 1), hi);
      if (hi < lo) s.fail(jt->first, "empty range '" + key + "'");
      for (size_t i = lo; i <= hi; ++i) check(kind, i, jt->second);
    }
  }
  return problems;
}

}  // namespace eng
