/*
 * Follows sound from the bytes of a WAVE file to mixed output samples. The helpers build files and
 * clips in memory with simple values, so the expected samples can be worked out by hand. The Wav
 * test loads such files, and the Mixer tests drive a mixer directly, with voices identified by an
 * address. The AudioPlayer tests change AudioSource components in a scene, call update to carry
 * the change to the mixer, and render to hear the result. News of a clip's end travels back to its
 * source in update as well, so the order of play, render and update matters throughout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/components.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "support/temp_dir.h"

using support::TempDir;

namespace fs = std::filesystem;

namespace {

// A RIFF WAVE file: the format chunk's fields as given, then the data.
std::string wav(int format, int channels, int rate, int bits, const std::string& data) {
  // RIFF stores numbers with the lowest byte first, and shifting gives that order on every host:
  // 22050 is 0x5622 and becomes the bytes 22 56 00 00.
  auto u32 = [](uint32_t v) {
    return std::string{char(v & 255), char(v >> 8 & 255), char(v >> 16 & 255), char(v >> 24)};
  };
  auto u16 = [](uint32_t v) { return std::string{char(v & 255), char(v >> 8 & 255)}; };
  // Bytes in one frame across its channels: 16-bit stereo gives 2 * 16 / 8 = 4, and at 22050
  // frames a second a byte rate of 88200.
  const auto block = static_cast<uint32_t>(channels * bits / 8);
  std::string fmt = u16(static_cast<uint32_t>(format)) + u16(static_cast<uint32_t>(channels)) +
                    u32(static_cast<uint32_t>(rate)) + u32(static_cast<uint32_t>(rate) * block) +
                    u16(block) + u16(static_cast<uint32_t>(bits));
  // The 16 is the length of fmt: 2 + 2 + 4 + 4 + 2 + 2 bytes.
  std::string body = "WAVE" + std::string("fmt ") + u32(16) + fmt + "data" +
                     u32(static_cast<uint32_t>(data.size())) + data;
  // The RIFF size counts only what comes after it, so it is 8 less than the file's length.
  return "RIFF" + u32(static_cast<uint32_t>(body.size())) + body;
}

std::string pcm16(std::initializer_list<int16_t> v) {
  std::string s;
  for (int16_t x : v) {
    // Made unsigned before the shift, so no sign bits are drawn in: -32768 becomes 0x8000 and is
    // written as 00 80.
    auto u = static_cast<uint16_t>(x);
    s += char(u & 255);
    s += char(u >> 8);
  }
  return s;
}

void put(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// The rate keeps its default, which affects only how long the clip lasts, as its samples are
// equal.
std::shared_ptr<const eng::Clip> constant(float value, size_t frames) {
  auto c = std::make_shared<eng::Clip>();
  c->samples.assign(frames, value);
  return c;
}

}  // namespace

TEST(Wav, ReadsPcmAndRefusesWhatItCannotPlay) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    std::vector<float> samples;
  };
  // Samples are scaled to the range -1 to 1. In 16 bits, 16384 / 32768 is 0.5; 8-bit samples are
  // unsigned around 128, so 192 gives (192 - 128) / 128 = 0.5. The last case holds exactly 16 MiB
  // of data, and its header takes the file past that size.
  const std::vector<Case> cases = {
      {"mono16", wav(1, 1, 22050, 16, pcm16({0, 16384, -32768})), true, {0, 0.5f, -1}},
      // Stereo is folded to mono: the mean of the two channels.
      {"stereo16", wav(1, 2, 22050, 16, pcm16({16384, 0, -16384, -16384})), true, {0.25f, -0.5f}},
      {"mono8", wav(1, 1, 8000, 8, std::string{char(128), char(192)}), true, {0, 0.5f}},
      {"not_riff", "just some bytes, not a sound", false, {}},
      {"float", wav(3, 1, 22050, 32, std::string(8, '\0')), false, {}},
      {"24bit", wav(1, 1, 22050, 24, std::string(6, '\0')), false, {}},
      {"six_channels", wav(1, 6, 22050, 16, std::string(12, '\0')), false, {}},
      {"zero_rate", wav(1, 1, 0, 16, pcm16({1})), false, {}},
      {"over_16_MiB", wav(1, 1, 22050, 16, std::string(16u << 20, '\0')), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(dir.path() / c.name, c.bytes);
    std::string error;
    auto clip = eng::load_wav(dir.path() / c.name, &error);
    ASSERT_EQ(clip.has_value(), c.ok) << error;
    if (!c.ok) {
      // The file name must be in the error, so that a log line shows which sound is at fault.
      EXPECT_NE(error.find(c.name), std::string::npos) << error;
      continue;
    }
    ASSERT_EQ(clip->samples.size(), c.samples.size());
    for (size_t i = 0; i < c.samples.size(); ++i) EXPECT_FLOAT_EQ(clip->samples[i], c.samples[i]);
  }
  // A data chunk that claims more than the file holds is refused, not read past the end.
  std::string cut = wav(1, 1, 22050, 16, pcm16({1, 2, 3, 4}));
  // Cuts off the last two samples while the header still promises eight bytes.
  cut.resize(cut.size() - 4);
  put(dir.path() / "cut", cut);
  EXPECT_FALSE(eng::load_wav(dir.path() / "cut"));
  EXPECT_FALSE(eng::load_wav(dir.path() / "missing"));
}

TEST(Mixer, VolumeScalesTheVoiceAndVoicesAdd) {
  eng::Mixer m(100);
  // Only the addresses matter: they are the keys that tell the two voices apart.
  int a = 0, b = 0;
  m.start(&a, constant(0.5f, 1000), 1.0f, true);
  std::vector<float> out(100);
  m.render(out.data(), out.size());
  EXPECT_FLOAT_EQ(out[50], 0.5f);
  m.set_volume(&a, 0.5f);
  m.render(out.data(), out.size());
  EXPECT_FLOAT_EQ(out[50], 0.25f);
  m.start(&b, constant(0.5f, 1000), 0.2f, true);
  m.render(out.data(), out.size());
  // The first voice gives 0.5 * 0.5 = 0.25 and the second 0.5 * 0.2 = 0.1.
  EXPECT_FLOAT_EQ(out[50], 0.35f);
  // Voices past full scale are clipped, not wrapped round.
  m.set_volume(&a, 1);
  m.set_volume(&b, 1);
  m.start(&a, constant(0.9f, 1000), 1, true);
  m.start(&b, constant(0.9f, 1000), 1, true);
  m.render(out.data(), out.size());
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  // Each key was started twice, yet one stop for each must leave silence.
  m.stop(&a);
  m.stop(&b);
  m.render(out.data(), out.size());
  EXPECT_FLOAT_EQ(out[0], 0.0f);
}

TEST(Mixer, AVoiceThatDoesNotLoopEndsOnceAndALoopWraps) {
  eng::Mixer m(100);
  int once = 0, loop = 0;
  auto ramp = std::make_shared<eng::Clip>();
  // Equal to the mixer's rate, so each output sample uses up one frame of the clip.
  ramp->rate = 100;
  ramp->samples = {0.1f, 0.2f, 0.3f};
  m.start(&once, ramp, 1, false);
  m.start(&loop, ramp, 0.5f, true);
  std::vector<float> out(7);
  m.render(out.data(), out.size());
  // The single voice adds 0.1, 0.2, 0.3 and ends; the loop adds 0.05, 0.1, 0.15 and starts over.
  // The first sample is therefore 0.1 + 0.05 = 0.15, and from the fourth on only the loop is
  // heard.
  const std::vector<float> want = {0.15f, 0.3f, 0.45f, 0.05f, 0.1f, 0.15f, 0.05f};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_FLOAT_EQ(out[i], want[i]) << i;
  // Taking the list also empties it, so an end is reported once. The loop has wrapped but is not
  // in it.
  EXPECT_EQ(m.take_finished(), std::vector<eng::Mixer::Key>{&once});
  EXPECT_TRUE(m.take_finished().empty());
  EXPECT_FALSE(m.playing(&once));
  EXPECT_TRUE(m.playing(&loop));
  // A clip at half the mixer's rate lasts twice as long.
  auto slow = std::make_shared<eng::Clip>();
  slow->rate = 50;
  slow->samples = {0.5f, -0.5f};
  m.stop(&loop);
  m.start(&once, slow, 1, false);
  std::vector<float> four(4);
  m.render(four.data(), four.size());
  EXPECT_EQ(four, (std::vector<float>{0.5f, 0.5f, -0.5f, -0.5f}));
}

// Sets up two sources that share the clip "tone": theme loops and starts by itself, while tap
// plays once and only when told to.
class AudioPlayerTest : public ::testing::Test {
 protected:
  AudioPlayerTest() : scene("s") {
    // Four frames of 8192 / 32768 = 0.25. The sources name the clip without the .wav extension.
    put(dir.path() / "tone.wav", wav(1, 1, 22050, 16, pcm16({8192, 8192, 8192, 8192})));
    theme = add("theme", true);
    theme->play_on_awake = true;
    tap = add("tap", false);
    log.set_stderr_enabled(false);
    log.add_receiver([this](const std::string& text, const std::string&, eng::LogType) {
      logged.push_back(text);
    });
  }
  eng::AudioSource* add(const char* name, bool loop) {
    auto* a = scene.root().create_child(name)->add<eng::AudioSource>();
    a->clip = "tone";
    a->loop = loop;
    return a;
  }
  // Rendering moves the voices forward by n output samples, so it stands in for time passing.
  std::vector<float> render(size_t n = 2) {
    std::vector<float> out(n);
    player.mixer().render(out.data(), out.size());
    return out;
  }

  // Members are initialised in this order, and player needs the directory's path and the log's
  // address, so both must be declared before it.
  TempDir dir;
  eng::Log log;
  std::vector<std::string> logged;
  eng::Scene scene;
  eng::AudioPlayer player{dir.path(), &log};
  eng::AudioSource* theme = nullptr;
  eng::AudioSource* tap = nullptr;
};

TEST_F(AudioPlayerTest, FollowsPlayStopAndVolumeOfTheSources) {
  player.update(&scene);
  EXPECT_TRUE(theme->is_playing()) << "plays on awake";
  EXPECT_TRUE(player.mixer().playing(theme));
  EXPECT_FALSE(player.mixer().playing(tap));
  theme->volume = 0.5f;
  player.update(&scene);
  EXPECT_EQ(player.mixer().volume(theme), 0.5f);
  // The clip's 0.25 times the volume of 0.5.
  EXPECT_FLOAT_EQ(render()[0], 0.125f);
  theme->stop();
  player.update(&scene);
  EXPECT_FALSE(player.mixer().playing(theme));
  EXPECT_FLOAT_EQ(render()[0], 0.0f);
}

TEST_F(AudioPlayerTest, TellsASourceThatItsClipEndedUnlessItWasPlayedAgain) {
  player.update(&scene);
  tap->play();
  player.update(&scene);
  render(10);  // past the clip's four frames
  // The voice ran out during the render, but the source learns of it only in this update.
  player.update(&scene);
  EXPECT_FALSE(tap->is_playing());
  EXPECT_TRUE(theme->is_playing()) << "a loop goes on";
  // Ended while the game played it again: the new play is not cut short.
  tap->play();
  player.update(&scene);
  render(10);
  // The old voice's end has not been collected yet when play is called. The next update meets both
  // and must let the new play win.
  tap->play();
  player.update(&scene);
  EXPECT_TRUE(tap->is_playing());
  EXPECT_TRUE(player.mixer().playing(tap));
}

TEST_F(AudioPlayerTest, AMissingClipWarnsOnceAndTheSourceStillPlays) {
  tap->clip = "nothing";
  tap->play();
  tap->play();
  // Two plays and three updates give several chances to repeat the warning, which must still
  // appear once.
  for (int i = 0; i < 3; ++i) player.update(&scene);
  EXPECT_TRUE(tap->is_playing());
  EXPECT_FALSE(player.mixer().playing(tap));
  int warnings = 0;
  for (const auto& text : logged)
    if (text.find("nothing") != std::string::npos) ++warnings;
  EXPECT_EQ(warnings, 1);
  // A clip name can only name a file in the sounds folder.
  tap->clip = "../tone";
  tap->play();
  player.update(&scene);
  EXPECT_FALSE(player.mixer().playing(tap));
}

TEST_F(AudioPlayerTest, ASourceThatLeavesTheSceneFallsSilent) {
  player.update(&scene);
  // Child 0 is theme, the first source added by the fixture and the one sounding. After the sweep
  // the test looks only at rendered output and no longer touches theme.
  scene.root().child(0)->destroy();
  eng::sweep_destroyed(scene.root());
  player.update(&scene);
  EXPECT_FLOAT_EQ(render()[0], 0.0f);
  // Having no scene at all is accepted too, and the output stays silent.
  player.update(nullptr);
  EXPECT_FLOAT_EQ(render()[0], 0.0f);
}
