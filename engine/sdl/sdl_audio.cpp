#include "engine/sdl/sdl_audio.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>

namespace {

class SdlAudioOutput : public eng::AudioOutput {
 public:
  SdlAudioOutput(SDL_AudioDeviceID dev) : dev_(dev) { SDL_PauseAudioDevice(dev_, 0); }
  ~SdlAudioOutput() override {
    SDL_CloseAudioDevice(dev_);  // waits for the callback to return
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

 private:
  SDL_AudioDeviceID dev_;
};

// Runs on SDL's audio thread; the mixer takes its own lock.
void SDLCALL pull(void* user, Uint8* stream, int len) {
  auto* mixer = static_cast<eng::Mixer*>(user);
  mixer->render(reinterpret_cast<float*>(stream), static_cast<size_t>(len) / sizeof(float));
}

// ALSA's library prints every failure of its probe on stderr ("ALSA lib ..."), eight lines
// on a machine without a sound card; the caller reports the outcome in one line instead.
// SDL loads the library itself, so the handler is set in the same copy, kept loaded.
void SDLCALL no_alsa_message(const char*, int, const char*, int, const char*, ...) {}

void quiet_alsa() {
  static void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  if (!lib) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler")))
    set(no_alsa_message);
}

}  // namespace

std::unique_ptr<eng::AudioOutput> make_sdl_audio_output(eng::Mixer& mixer, std::string* error) {
  quiet_alsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  SDL_AudioSpec want{};
  want.freq = mixer.rate();
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 1024;  // about 46 ms at 22 kHz: no gaps on a busy machine
  want.callback = pull;
  want.userdata = &mixer;
  SDL_AudioSpec got{};
  const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
  if (dev == 0) {
    if (error) *error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  return std::make_unique<SdlAudioOutput>(dev);
}
