#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace eng {

class AudioSource;
class Log;
class Scene;

// A sound in memory: mono samples from -1 to 1 at `rate` frames a second.
struct Clip {
  int rate = 22050;
  std::vector<float> samples;
};

// Reads a PCM WAV file (8 or 16 bit, mono or stereo; stereo is folded to mono). Returns
// nothing, with the reason in `error`, for a file that is missing or not such a WAV.
std::optional<Clip> load_wav(const std::filesystem::path& file, std::string* error = nullptr);

// Mixes the voices that play into one mono stream. The main thread starts, stops and turns
// voices; the output device's thread pulls samples: one lock guards both.
class Mixer {
 public:
  using Key = const void*;
  explicit Mixer(int rate = 22050) : rate_(rate) {}

  // (Re)starts the voice of `key` from the beginning of `clip`.
  void start(Key key, std::shared_ptr<const Clip> clip, float volume, bool loop);
  void stop(Key key);
  void set_volume(Key key, float volume);
  void set_loop(Key key, bool loop);
  // Adds the voices into `out` (n frames, which it first clears); voices that do not loop end
  // at their clip's end. Clips at another rate are resampled by nearest frame.
  void render(float* out, size_t n);
  // The voices that ended since the last call.
  std::vector<Key> take_finished();
  bool playing(Key key) const;
  std::optional<float> volume(Key key) const;
  int rate() const { return rate_; }

 private:
  struct Voice {
    std::shared_ptr<const Clip> clip;
    double pos = 0;
    float volume = 1;
    bool loop = false;
  };
  mutable std::mutex mu_;
  std::map<Key, Voice> voices_;
  std::vector<Key> finished_;
  int rate_;
};

// Where mixed samples go (a sound card); destroyed before its mixer.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
};

// Plays a scene's audio sources through a mixer: each frame it mirrors what the game did to
// them (play, stop, volume, loop) and tells a source when its clip has ended. Clips are
// <sounds_dir>/<clip>.wav, read once. Sources that play on awake start when first seen. With
// no output attached nothing is heard and a clip never ends; the sources behave the same.
class AudioPlayer {
 public:
  AudioPlayer(std::filesystem::path sounds_dir, Log* log = nullptr, int rate = 22050);
  ~AudioPlayer();
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  // Once per frame, on the main thread.
  void update(Scene* scene);
  Mixer& mixer() { return mixer_; }
  void attach(std::unique_ptr<AudioOutput> out) { output_ = std::move(out); }
  bool has_output() const { return output_ != nullptr; }

 private:
  struct Seen {
    uint64_t plays = 0;
    float volume = 1;
    bool loop = false;
    bool voiced = false;
  };
  std::shared_ptr<const Clip> clip(const std::string& name);
  void mirror(AudioSource& src);

  std::filesystem::path dir_;
  Log* log_;
  Mixer mixer_;
  std::unique_ptr<AudioOutput> output_;  // after the mixer: goes first
  const Scene* scene_ = nullptr;
  std::map<AudioSource*, Seen> seen_;
  std::map<std::string, std::shared_ptr<const Clip>> clips_;
};

}  // namespace eng
