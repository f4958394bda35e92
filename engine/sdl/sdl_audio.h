#pragma once

#include <memory>
#include <string>

#include "engine/audio.h"

// Opens the default sound device and feeds it from `mixer` (mono, the mixer's rate, floats).
// Returns nothing, with the reason in `error`, when there is no device (a headless machine,
// SDL_AUDIODRIVER=dummy): the game then runs silent. The mixer must outlive the output.
std::unique_ptr<eng::AudioOutput> make_sdl_audio_output(eng::Mixer& mixer, std::string* error);
