// The bare window the window benchmarks measure the launcher against: an empty
// 1180 × 760 borderless SDL2 window with an OpenGL ES 3 context, opened as the
// launcher opens its own (EGL on X11). Header-only: each floor program is one file.
#pragma once

#include <SDL.h>

#include <cstdio>

struct FloorWindow {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;

    // Opens it; on failure says why on standard error, prefixed by `program`.
    bool open(char const* program) {
        SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return said(program);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1180, 760,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS);
        if (!window) return said(program);
        context = SDL_GL_CreateContext(window);
        if (!context) return said(program);
        return true;
    }

    ~FloorWindow() {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }

private:
    static bool said(char const* program) {
        std::fprintf(stderr, "%s: %s\n", program, SDL_GetError());
        return false;
    }
};
