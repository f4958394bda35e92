// Tells whether a scene would look different from when it was last drawn, and where.
//
// Widget properties are plain fields that every feature writes directly, so rather than every
// writer marking itself dirty the watch keeps a digest of each drawn object (what the painter
// reads: text and its layout, sprite, colour, fill, group alpha, transform and size, scroll and
// input state) and compares the scene against it: any change of one of them, of an object's
// activity, or of drawing order is seen; an effect that animates shows as the fields it moves.
// What a group of alpha 0 hides is not drawn and not looked at: showing or hiding it is a
// change of what is drawn at all.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/pick.h"
#include "engine/scene.h"

namespace eng {

struct Damage {
  static constexpr size_t kMaxParts = 4;
  bool any = false;   // something changed since the last look
  bool full = false;  // redraw everything (first look, or objects were drawn in another order)
  CanvasRect rect;    // otherwise: the part of the canvas to redraw, all of it
  // ... as at most kMaxParts rects, so that a bar at the top and a figure in the middle do not
  // redraw everything between them.
  std::vector<CanvasRect> parts;
  void add(const CanvasRect& r);
};

// Where an object may draw, in its local units: its rect, grown for a text to what its lines
// could fill at most.
LocalRect drawn_extent(const DrawItem& item);

class SceneWatch {
 public:
  // Compares the scene with the last look and remembers it as drawn.
  Damage look(const Scene& scene);
  // The next look reports a full redraw (a window uncovered, resized, a new renderer).
  void invalidate() { valid_ = false; }
  // The drawing order the last look saw, for the painter not to walk the tree again.
  const std::vector<DrawItem>& order() const { return items_; }

 private:
  struct Seen {
    const Object* object;
    uint64_t digest;
    CanvasRect bounds;  // nothing of it is drawn outside
    // An opaque plain bar that fills from its fixed end: a change of its fill alone redraws
    // only the strip between the old and the new edge.
    uint64_t digest_but_fill = 0;
    const Image* bar = nullptr;
    float fill = 0;
  };
  CanvasRect fill_strip(const Seen& was, const Seen& now, const DrawItem& item) const;
  void changed(Damage& out, const Seen& was, const Seen& now, size_t at) const;
  // The same objects in the same places (the common case); false when they are not.
  bool compare_in_place(Damage& out) const;
  void compare_matched(Damage& out);
  std::vector<DrawItem> items_;
  std::vector<Seen> seen_, next_;
  std::unordered_map<const Object*, size_t> where_;  // in seen_, while matching
  std::vector<char> stayed_;
  const Scene* scene_ = nullptr;
  bool valid_ = false;
};

}  // namespace eng
