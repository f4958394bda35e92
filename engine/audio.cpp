#include "engine/audio.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/components.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/scene.h"

namespace eng {

namespace {

// Built byte by byte, so the result depends neither on the machine's byte order nor on the
// alignment of p.
uint32_t le32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t le16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// A WAV file is read whole: the clips are a few seconds long at most.
constexpr size_t kMaxWavBytes = 16u << 20;

}  // namespace

std::optional<Clip> load_wav(const std::filesystem::path& file, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<Clip> {
    if (error) *error = file.string() + ": " + why;
    return std::nullopt;
  };
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("cannot open");
  // Read as it comes, not into a buffer of the largest size allowed: a clip of a few
  // kilobytes must not cost sixteen megabytes of memory.
  std::vector<unsigned char> b;
  char chunk[1 << 16];
  while (in && b.size() <= kMaxWavBytes) {
    in.read(chunk, sizeof chunk);
    b.insert(b.end(), chunk, chunk + in.gcount());
  }
  if (b.size() > kMaxWavBytes) return fail("larger than 16 MiB");
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
      std::memcmp(b.data() + 8, "WAVE", 4) != 0)
    return fail("not a RIFF WAVE file");
  int channels = 0, bits = 0;
  uint32_t rate = 0;
  const unsigned char* data = nullptr;
  size_t data_len = 0;
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint32_t len = le32(&b[at + 4]);
    const size_t body = at + 8;
    if (len > b.size() - body) return fail("a chunk runs past the end");
    if (std::memcmp(&b[at], "fmt ", 4) == 0) {
      if (len < 16) return fail("short format chunk");
      if (le16(&b[body]) != 1) return fail("not PCM");
      channels = le16(&b[body + 2]);
      rate = le32(&b[body + 4]);
      bits = le16(&b[body + 14]);
    } else if (std::memcmp(&b[at], "data", 4) == 0) {
      data = &b[body];
      data_len = len;
    }
    at = body + len + (len & 1);
  }
  if (!data) return fail("no data chunk");
  if (channels < 1 || channels > 2) return fail("not mono or stereo");
  if (bits != 8 && bits != 16) return fail("not 8 or 16 bit");
  if (rate < 4000 || rate > 192000) return fail("sample rate out of range");
  Clip c;
  c.rate = static_cast<int>(rate);
  const size_t width = static_cast<size_t>(bits / 8 * channels);
  const size_t frames = data_len / width;
  c.samples.resize(frames);
  for (size_t f = 0; f < frames; ++f) {
    float sum = 0;
    for (int ch = 0; ch < channels; ++ch) {
      const unsigned char* p = data + f * width + static_cast<size_t>(ch * bits / 8);
      sum += bits == 8 ? (static_cast<float>(*p) - 128.0f) / 128.0f
                       : static_cast<float>(static_cast<int16_t>(le16(p))) / 32768.0f;
    }
    c.samples[f] = sum / static_cast<float>(channels);
  }
  return c;
}

// A key has at most one voice, so starting it again replaces the old one from the beginning. A
// null or empty clip removes the voice, and playing() then tells the caller that nothing sounds.
void Mixer::start(Key key, std::shared_ptr<const Clip> clip, float volume, bool loop) {
  std::lock_guard lock(mu_);
  if (!clip || clip->samples.empty()) {
    voices_.erase(key);
    return;
  }
  voices_[key] = Voice{std::move(clip), 0, std::clamp(volume, 0.0f, 1.0f), loop};
}

// A stopped voice does not enter the finished list; only voices that run out in render() do.
void Mixer::stop(Key key) {
  std::lock_guard lock(mu_);
  voices_.erase(key);
}

void Mixer::set_volume(Key key, float volume) {
  std::lock_guard lock(mu_);
  if (auto it = voices_.find(key); it != voices_.end())
    it->second.volume = std::clamp(volume, 0.0f, 1.0f);
}

void Mixer::set_loop(Key key, bool loop) {
  std::lock_guard lock(mu_);
  if (auto it = voices_.find(key); it != voices_.end()) it->second.loop = loop;
}

void Mixer::render(float* out, size_t n) {
  std::fill(out, out + n, 0.0f);
  std::lock_guard lock(mu_);
  for (auto it = voices_.begin(); it != voices_.end();) {
    Voice& v = it->second;
    const auto& s = v.clip->samples;
    // Clip samples per output sample. A 22050 Hz clip on a 44100 Hz output steps by 0.5, so each
    // sample is used twice; there is no interpolation.
    const double step = static_cast<double>(v.clip->rate) / rate_;
    bool ended = false;
    for (size_t i = 0; i < n; ++i) {
      auto at = static_cast<size_t>(v.pos);
      if (at >= s.size()) {
        if (!v.loop) {
          ended = true;
          break;
        }
        // Keeps the fraction across the loop point: position 100.5 in a 100-sample clip becomes
        // 0.5. If the step is longer than the whole clip, one subtraction may not be enough, and
        // the position falls back to 0.
        v.pos -= static_cast<double>(s.size());
        at = static_cast<size_t>(v.pos);
        if (at >= s.size()) at = 0, v.pos = 0;
      }
      out[i] += s[at] * v.volume;
      v.pos += step;
    }
    // The second test catches a voice whose last sample just filled the buffer, so its end is
    // reported now and not one buffer later.
    if (ended || (!v.loop && static_cast<size_t>(v.pos) >= s.size())) {
      finished_.push_back(it->first);
      it = voices_.erase(it);
    } else {
      ++it;
    }
  }
  // Several voices at once may pass full scale: clip rather than wrap.
  for (size_t i = 0; i < n; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

// Swapping empties the list under the lock, so each recorded end is handed out once.
std::vector<Mixer::Key> Mixer::take_finished() {
  std::lock_guard lock(mu_);
  std::vector<Key> out;
  out.swap(finished_);
  return out;
}

bool Mixer::playing(Key key) const {
  std::lock_guard lock(mu_);
  return voices_.count(key) > 0;
}

std::optional<float> Mixer::volume(Key key) const {
  std::lock_guard lock(mu_);
  auto it = voices_.find(key);
  if (it == voices_.end()) return std::nullopt;
  return it->second.volume;
}

AudioPlayer::AudioPlayer(std::filesystem::path sounds_dir, Log* log, int rate)
    : dir_(std::move(sounds_dir)), log_(log), mixer_(rate) {}

AudioPlayer::~AudioPlayer() {
  output_.reset();  // the device's thread stops pulling before the mixer goes
}

// Null results are cached too, so a bad name or an unreadable file is warned about once, not at
// each play.
std::shared_ptr<const Clip> AudioPlayer::clip(const std::string& name) {
  if (auto it = clips_.find(name); it != clips_.end()) return it->second;
  std::shared_ptr<const Clip> c;
  // Clip names come from the scene files; they name a file in the sounds folder only.
  const bool plain =
      !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
      });
  std::string error;
  if (!plain)
    error = "bad clip name '" + name + "'";
  else if (auto loaded = load_wav(dir_ / (name + ".wav"), &error))
    c = std::make_shared<const Clip>(std::move(*loaded));
  if (!c && log_) log_->warning("sound " + name + " not played: " + error);
  clips_.emplace(name, c);  // a missing clip is looked for once
  return c;
}

void AudioPlayer::update(Scene* scene) {
  if (scene != scene_) {
    // A new scene: the old one's sources are gone.
    for (auto& [src, seen] : seen_) mixer_.stop(src);
    seen_.clear();
    scene_ = scene;
    if (scene) scene->index().take_gone_audio();
  }
  if (!scene) return;
  SceneIndex& ix = scene->index();
  // Sources that left the scene fall silent and are never touched again; one that joined at
  // the address of one that left is a new source.
  for (const AudioSource* gone : ix.take_gone_audio())
    if (auto it = seen_.find(const_cast<AudioSource*>(gone)); it != seen_.end()) {
      mixer_.stop(gone);
      seen_.erase(it);
    }
  // An end is told only to a source that was not played again since its voice started.
  for (Mixer::Key k : mixer_.take_finished()) {
    auto it = seen_.find(static_cast<AudioSource*>(const_cast<void*>(k)));
    if (it == seen_.end() || !it->second.voiced) continue;
    it->second.voiced = false;
    if (it->first->play_count() == it->second.plays) it->first->finished();
  }
  // The scene's sources only, not its whole tree.
  const auto& sources = ix.audio();
  for (size_t i = 0; i < sources.size(); ++i)
    if (AudioSource* src = sources[i]; src && !src->object()->destroyed()) mirror(*src);
}

void AudioPlayer::mirror(AudioSource& src) {
  auto [it, fresh] = seen_.try_emplace(&src);
  Seen& s = it->second;
  if (fresh) {
    if (src.play_on_awake && src.play_count() == 0) src.play();
    // Played and stopped before it was first seen: nothing to sound.
    s.plays = src.is_playing() ? 0 : src.play_count();
    s.volume = src.volume;
    s.loop = src.loop;
  }
  if (src.play_count() != s.plays) {
    s.plays = src.play_count();
    if (src.is_playing()) {
      mixer_.start(&src, clip(src.clip), src.volume, src.loop);
      s.voiced = mixer_.playing(&src);
    }
  } else if (!src.is_playing() && s.voiced) {
    mixer_.stop(&src);
    s.voiced = false;
  }
  if (src.volume != s.volume) mixer_.set_volume(&src, src.volume);
  if (src.loop != s.loop) mixer_.set_loop(&src, src.loop);
  s.volume = src.volume;
  s.loop = src.loop;
}

}  // namespace eng
