// The floor of a window start: an empty 1180 × 760 SDL2 window with an OpenGL ES 3
// context, cleared and swapped once. Prints the wall-clock time after the swap, in
// milliseconds since 1970, so the caller can measure from the spawn to the first frame.
// With --stay it keeps the window until it is asked to quit, for a watch of the screen.
#include <GLES3/gl3.h>
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "floor_window.hpp"

int main(int argc, char** argv) {
    bool stay = argc > 1 && std::strcmp(argv[1], "--stay") == 0;
    FloorWindow floor;
    if (!floor.open("floor")) return 1;
    SDL_Window* window = floor.window;
    glClearColor(0.04f, 0.03f, 0.13f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    auto now = std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::printf("%.0f\n", now);
    std::fflush(stdout);
    for (SDL_Event event; stay && SDL_WaitEvent(&event) != 0;) {
        if (event.type == SDL_QUIT) break;
    }
    return 0;
}
