// The floor of an idle window: an empty 1180 × 760 SDL2 window with an OpenGL ES 3
// context, cleared and swapped FPS times a second for SECONDS seconds, the frames a
// window showing an animation can't avoid drawing. What the launcher's idle window
// costs beyond this is its own. With FPS 0 the window draws once and then only waits
// for events, as a window at rest does.
// Usage: window-idle-floor SECONDS FPS
#include <GLES3/gl3.h>
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "floor_window.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: window-idle-floor SECONDS FPS\n");
        return 2;
    }
    double seconds = std::atof(argv[1]);
    double fps = std::atof(argv[2]);
    if (seconds <= 0 || fps < 0) {
        std::fprintf(stderr, "window-idle-floor: SECONDS must be above 0 and FPS at least 0\n");
        return 2;
    }
    FloorWindow floor;
    if (!floor.open("window-idle-floor")) return 1;
    SDL_Window* window = floor.window;
    SDL_GL_SetSwapInterval(0);
    using Clock = std::chrono::steady_clock;
    if (fps == 0) {
        glClearColor(0.04f, 0.03f, 0.13f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(window);
        auto const end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        for (auto now = Clock::now(); now < end; now = Clock::now()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, static_cast<int>(std::max<long long>(1, left)))) {
                while (SDL_PollEvent(&event)) {
                }
            }
        }
        std::printf("1\n");
        return 0;
    }
    auto const step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
    auto const end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    auto next = Clock::now();
    long frames = 0;
    for (float shade = 0; Clock::now() < end; shade = shade > 1 ? 0 : shade + 0.01f) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        glClearColor(0.04f + shade * 0.1f, 0.03f, 0.13f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(window);
        ++frames;
        next += step;
        std::this_thread::sleep_until(next);
    }
    std::printf("%ld\n", frames);
    return 0;
}
