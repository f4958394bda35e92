#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/object.h"

namespace eng {

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };
enum class Overflow { Wrap, Truncate, Overflow };

// A text with rich-text colour tags (<color=#RRGGBB> or <color=name> ... </color>).
class Text final : public ComponentOf<Text> {
 public:
  static constexpr std::string_view kKind = "text";
  std::string_view kind() const override { return kKind; }
  std::string text;
  Color color{0.1f, 0.1f, 0.1f, 1};
  int font_size = 36;
  HAlign halign = HAlign::Left;
  VAlign valign = VAlign::Top;
  Overflow overflow = Overflow::Wrap;
  float line_spacing = 1.0f;
  bool rich = true;
};

enum class FillMethod { None, Horizontal, Vertical, Radial };

class Image final : public ComponentOf<Image> {
 public:
  static constexpr std::string_view kKind = "image";
  std::string_view kind() const override { return kKind; }
  std::string sprite;  // resource path; empty = no sprite (a plain coloured rect)
  Color color{1, 1, 1, 1};
  FillMethod fill_method = FillMethod::None;
  int fill_origin = 0;  // 0: left/bottom/top-of-circle, 1: right/top
  bool raycast_target = true;

  float fill() const { return fill_; }
  void set_fill(float f) { fill_ = std::clamp(f, 0.0f, 1.0f); }

 private:
  float fill_ = 1;
};

class Button : public ComponentOf<Button> {
 public:
  std::string_view kind() const override { return "button"; }
  bool interactable = true;
  // Listeners are bound by code and are not copied with a template, as in a designer tool.
  std::vector<std::function<void()>> listeners;
  void add_listener(std::function<void()> f) { listeners.push_back(std::move(f)); }
  // Runs every listener in order. Exceptions propagate to the caller's boundary.
  void click() const {
    auto copy = listeners;  // a listener may bind more listeners
    for (auto& f : copy) f();
  }
  std::unique_ptr<Component> clone() const override {
    auto b = std::make_unique<Button>();
    b->interactable = interactable;
    return b;
  }
};

class ScrollBar final : public ComponentOf<ScrollBar> {
 public:
  static constexpr std::string_view kKind = "scrollbar";
  std::string_view kind() const override { return kKind; }
  bool interactable = true;
  bool vertical = false;
  float handle_size = 0.2f;
  std::vector<std::function<void(float)>> listeners;
  void add_listener(std::function<void(float)> f) { listeners.push_back(std::move(f)); }

  float value() const { return value_; }
  // Clamps to 0..1 and notifies only when the value changes, from code as from a drag.
  void set_value(float v) {
    v = std::clamp(v, 0.0f, 1.0f);
    if (v == value_) return;
    value_ = v;
    auto copy = listeners;
    for (auto& f : copy) f(value_);
  }
  // Sets without notifying (scene loading).
  void set_value_silently(float v) { value_ = std::clamp(v, 0.0f, 1.0f); }
  std::unique_ptr<Component> clone() const override {
    auto s = std::make_unique<ScrollBar>();
    s->interactable = interactable;
    s->vertical = vertical;
    s->handle_size = handle_size;
    s->value_ = value_;
    return s;
  }

 private:
  float value_ = 0;
};

class InputField final : public ComponentOf<InputField> {
 public:
  static constexpr std::string_view kKind = "input";
  std::string_view kind() const override { return kKind; }
  std::string text;
  std::string placeholder;
  int character_limit = 0;  // 0 = none
  bool interactable = true;

  // Sets the text as a user would enter it: cut to the first character_limit characters
  // (code points), when there is a limit.
  void set_text(std::string value) {
    if (character_limit > 0) {
      size_t i = 0;
      for (int count = 0; i < value.size() && count < character_limit; ++count) {
        ++i;
        while (i < value.size() && (static_cast<unsigned char>(value[i]) & 0xC0) == 0x80) ++i;
      }
      value.resize(i);
    }
    text = std::move(value);
  }
};

// Group opacity: alpha applied to the subtree, and whether it takes taps.
class CanvasGroup final : public ComponentOf<CanvasGroup> {
 public:
  static constexpr std::string_view kKind = "group";
  std::string_view kind() const override { return kKind; }
  float alpha = 1;
  bool interactable = true;
  bool blocks_raycasts = true;  // hit-testing
};

class Animator : public ComponentOf<Animator> {
 public:
  std::string_view kind() const override { return "animator"; }
  std::string controller;
  std::map<std::string, int, std::less<>> params;
  void set_integer(std::string_view name, int v) { params.insert_or_assign(std::string(name), v); }
  int get_integer(std::string_view name) const {
    auto it = params.find(name);
    return it == params.end() ? 0 : it->second;
  }
};

class AudioSource : public ComponentOf<AudioSource> {
 public:
  std::string_view kind() const override { return "audio"; }
  std::string clip;
  float volume = 1;
  bool loop = false;
  bool play_on_awake = false;
  void play() {
    playing_ = true;
    ++play_count_;
  }
  void stop() { playing_ = false; }
  bool is_playing() const { return playing_; }
  // Rises on every play(), so a backend can restart a clip that was played again.
  uint64_t play_count() const { return play_count_; }
  // The audio backend calls this when a clip that does not loop has ended.
  void finished() { playing_ = false; }

 private:
  bool playing_ = false;
  uint64_t play_count_ = 0;
};

struct Material {
  std::set<std::string, std::less<>> keywords;
  std::map<std::string, Color, std::less<>> colors;
  void enable_keyword(std::string_view k) { keywords.emplace(k); }
  void disable_keyword(std::string_view k) {
    auto it = keywords.find(k);
    if (it != keywords.end()) keywords.erase(it);
  }
  bool keyword_enabled(std::string_view k) const { return keywords.count(k) > 0; }
  void set_color(std::string_view name, Color c) { colors.insert_or_assign(std::string(name), c); }
};

// A renderer with its own material instance (used for glows) and a drawing order.
class Renderer : public ComponentOf<Renderer> {
 public:
  std::string_view kind() const override { return "renderer"; }
  Material material;
  int sorting_order = 0;
};

// A drawing layer: when override_sorting is set, the subtree draws at `order` among layers,
// above lower orders whatever its place in the tree.
class DrawLayer final : public ComponentOf<DrawLayer> {
 public:
  static constexpr std::string_view kKind = "layer";
  std::string_view kind() const override { return kKind; }
  bool override_sorting = false;
  int order = 0;
};

// Lets a drawing layer keep taking taps (its widgets are hit-tested in layer order).
class LayerHitTester final : public ComponentOf<LayerHitTester> {
 public:
  static constexpr std::string_view kKind = "layer_hit";
  std::string_view kind() const override { return kKind; }
};

}  // namespace eng
