#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object.h"

namespace eng {

class Runtime;

// Keys the game may act on. Escape is also a phone's back key.
enum class Key { escape };

// A script attached to an object: runs on every fixed step (50 a second) and every frame.
class Behaviour : public Component {
 public:
  bool enabled = true;
  virtual void awake() {}
  virtual void start() {}
  virtual void fixed_step() {}
  virtual void frame(float /*dt_seconds*/) {}
  // A key the player pressed that no input field took (Runtime::key).
  virtual void key_pressed(Key /*key*/) {}

  bool awoken = false;
  bool started = false;

 protected:
  Behaviour() = default;
  Behaviour(const Behaviour& o) : Component(o), enabled(o.enabled) {}
};

template <class Derived>
class BehaviourOf : public Behaviour {
 public:
  std::unique_ptr<Component> clone() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this));
  }
};

// What a behaviour factory reads from scene data: plain values and references to other
// objects, given by a path relative to the object that carries the behaviour.
class FieldReader {
 public:
  virtual ~FieldReader() = default;
  virtual bool has(std::string_view field) const = 0;
  virtual int32_t get_int(std::string_view field, int32_t def) const = 0;
  virtual float get_float(std::string_view field, float def) const = 0;
  virtual bool get_bool(std::string_view field, bool def) const = 0;
  virtual std::string get_string(std::string_view field, std::string_view def) const = 0;
  virtual Color get_color(std::string_view field, Color def) const = 0;
  // nullptr when the field is absent; throws when the path does not resolve.
  virtual Object* get_object(std::string_view field) const = 0;
  // The object that carries the behaviour.
  virtual Object* self() const = 0;

  // nullptr when the field is absent; throws when the object it names lacks the component,
  // which would otherwise leave the behaviour silently doing nothing.
  template <class T>
  T* get_component(std::string_view field) const {
    Object* o = get_object(field);
    if (!o) return nullptr;
    T* c = o->get<T>();
    if (!c)
      throw std::invalid_argument(std::string(field) + ": " + o->path() + " has no " +
                                  std::string(T().kind()));
    return c;
  }
};

using BehaviourFactory = std::function<std::unique_ptr<Behaviour>(const FieldReader&)>;

// Scene data names behaviours by type; units register their factories at start-up.
class BehaviourRegistry {
 public:
  static void add(std::string name, BehaviourFactory f);
  static const BehaviourFactory* find(std::string_view name);
  static std::vector<std::string> names();
};

}  // namespace eng
