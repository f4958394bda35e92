// The floor for the idle-window benchmark: a bare SDL window of the client's size that draws
// one static frame and then only waits for events, waking at the client's frame rate, the way
// the client idles. XIUXIAN_RENDER picks the same paths as the client (framebuffer, software,
// accelerated).
#include <SDL2/SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }
}  // namespace

int main() {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
    return 1;
  }
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  SDL_Window* w = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 540,
                                   960, SDL_WINDOW_RESIZABLE);
  if (!w) return 1;
  const char* v = std::getenv("XIUXIAN_RENDER");
  const std::string_view path = v ? v : "framebuffer";
  SDL_Renderer* r = nullptr;
  if (path == "framebuffer") {
    SDL_Surface* s = SDL_GetWindowSurface(w);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 32, 34, 40));
    SDL_UpdateWindowSurface(w);
  } else {
    r = SDL_CreateRenderer(w, -1,
                           path == "accelerated"
                               ? SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC
                               : SDL_RENDERER_SOFTWARE);
    if (!r) return 1;
    SDL_SetRenderDrawColor(r, 32, 34, 40, 255);
    SDL_RenderClear(r);
    SDL_RenderPresent(r);
  }
  while (!g_stop) {
    SDL_WaitEventTimeout(nullptr, 16);
    SDL_Event ev;
    while (SDL_PollEvent(&ev))
      if (ev.type == SDL_QUIT) g_stop = 1;
  }
  if (r) SDL_DestroyRenderer(r);
  SDL_DestroyWindow(w);
  SDL_Quit();
  return 0;
}
