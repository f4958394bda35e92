// Showing and hiding panels, and the pooled lines that carry short messages to the player.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/components.h"

// Shown: alpha 1, interactable and hit-testable; hidden: alpha 0 and neither.
void set_shown(eng::CanvasGroup& g, bool shown);
// The group on a widget; a widget handled as a panel without one is a scene error (throws).
eng::CanvasGroup& panel_group(eng::Object* obj);
// The alpha of the group on the component's widget, or -1 when it has none (never triggers).
float panel_alpha(const eng::Component* c);

// sz != 0 shows, sz == 0 hides. One helper per kind of widget, as callers name them.
void Veil_dis(eng::Object* obj, int32_t sz);
void Veil_image_dis(eng::Object* obj, int32_t sz);
void Veil_text_dis(eng::Object* obj, int32_t sz);

// Shows str on the first free line of the pool (alpha exactly 0), restarted at height 80; when
// every line is on screen, copies the template under the container and appends the copy. The
// message goes into the line's child text 1. Returns the line used.
// Lines never overlap: while the newest line of the container has risen less than one line's
// height, str waits its turn behind earlier waiting ones (nullptr is returned) and starts on
// the fixed step that clears the way. A text already showing or waiting is not shown again
// (the line showing it is returned).
eng::Object* show_line(std::vector<eng::Object*>& pool, eng::Object& line_template,
                       eng::Object& container, std::string_view str);
// The text last given to the container's lines while it is on screen or still waiting, else "".
std::string newest_line(const eng::Object& container);
// The texts waiting in the container's queue, oldest first.
std::vector<std::string> waiting_lines(const eng::Object& container);
