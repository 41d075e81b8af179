// The floor of a window start: an empty 1180 × 760 SDL2 window with an OpenGL ES 3
// context, cleared and swapped once. Prints the wall-clock time after the swap, in
// milliseconds since 1970, so the caller can measure from the spawn to the first frame.
#include <GLES3/gl3.h>
#include <SDL.h>

#include <chrono>
#include <cstdio>

#include "floor_window.hpp"

int main() {
    FloorWindow floor;
    if (!floor.open("floor")) return 1;
    SDL_Window* window = floor.window;
    glClearColor(0.04f, 0.03f, 0.13f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    auto now = std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::printf("%.0f\n", now);
    return 0;
}
