// Watches the screen from outside while a window program starts: spawns the command,
// reads a few pixels of the root window where a 1180 × 760 window centred on the screen
// lies, every millisecond, and prints three times in milliseconds since the spawn:
//   mapped    the first read where a pixel differs from the screen before the spawn
//   coloured  the first read where every pixel is neither the screen before nor black
//   next      the first read after `coloured` where the pixels changed again (a page
//             drawn over a first clear), or -1 within the watch; a change within 5 ms
//             of `coloured` is the same picture still reaching the screen
// then the colour the centre had at `coloured` (rrggbb), and ends the program's
// process group. Nothing is asked of the program: what counts is what the screen shows.
// Usage: window-first-pixels COMMAND [ARG...]   (DISPLAY names the X server)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int k_window_width = 1180;
constexpr int k_window_height = 760;
// How long a start may take before the watch gives up on it.
constexpr auto k_watch = std::chrono::seconds(20);
// How long the pixels are watched for a second change once they are coloured.
constexpr auto k_after = std::chrono::milliseconds(1500);

struct Point {
    int x = 0;
    int y = 0;
};

using Pixels = std::array<std::uint32_t, 5>;

Pixels read_pixels(Display* display, Window root, std::array<Point, 5> const& points) {
    Pixels pixels{};
    for (std::size_t i = 0; i < points.size(); ++i) {
        XImage* image = XGetImage(display, root, points[i].x, points[i].y, 1, 1, AllPlanes, ZPixmap);
        if (!image) continue;
        pixels[i] = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xffffff;
        XDestroyImage(image);
    }
    return pixels;
}

double since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void end_group(pid_t child) {
    kill(-child, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (waitpid(child, nullptr, WNOHANG) == child) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(-child, SIGKILL);
    waitpid(child, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: window-first-pixels COMMAND [ARG...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "window-first-pixels: the X server could not be reached.\n");
        return 1;
    }
    Window root = DefaultRootWindow(display);
    int left = (DisplayWidth(display, DefaultScreen(display)) - k_window_width) / 2;
    int top = (DisplayHeight(display, DefaultScreen(display)) - k_window_height) / 2;
    std::array<Point, 5> points{{{left + k_window_width / 2, top + k_window_height / 2},
                                 {left + k_window_width / 4, top + k_window_height / 4},
                                 {left + 3 * k_window_width / 4, top + k_window_height / 4},
                                 {left + k_window_width / 4, top + 3 * k_window_height / 4},
                                 {left + 3 * k_window_width / 4, top + 3 * k_window_height / 4}}};
    Pixels before = read_pixels(display, root, points);

    auto start = Clock::now();
    pid_t child = fork();
    if (child < 0) {
        std::perror("window-first-pixels: fork");
        return 1;
    }
    if (child == 0) {
        setpgid(0, 0);
        // What the program prints is not the watch's.
        if (FILE* null = std::freopen("/dev/null", "w", stdout); !null) _exit(127);
        execvp(argv[1], argv + 1);
        std::perror("window-first-pixels: exec");
        _exit(127);
    }
    setpgid(child, child);

    double mapped = -1, coloured = -1, next = -1;
    Pixels at_coloured{};
    while (Clock::now() - start < k_watch) {
        Pixels now = read_pixels(display, root, points);
        double t = since(start);
        bool changed = false, colour = false;
        for (std::size_t i = 0; i < now.size(); ++i) {
            changed = changed || now[i] != before[i];
        }
        colour = std::all_of(now.begin(), now.end(), [&](std::uint32_t pixel) { return pixel != 0; });
        for (std::size_t i = 0; i < now.size(); ++i) colour = colour && now[i] != before[i];
        if (mapped < 0 && changed) mapped = t;
        if (coloured < 0 && colour) {
            coloured = t;
            at_coloured = now;
        } else if (coloured >= 0 && t - coloured <= 5) {
            at_coloured = now;
        } else if (coloured >= 0 && now != at_coloured) {
            next = t;
            break;
        }
        if (coloured >= 0 && t - coloured > std::chrono::duration<double, std::milli>(k_after).count()) break;
        if (waitpid(child, nullptr, WNOHANG) == child) {
            child = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (child > 0) end_group(child);
    XCloseDisplay(display);
    if (coloured < 0) {
        std::fprintf(stderr, "window-first-pixels: %s showed no coloured pixels.\n", argv[1]);
        return 1;
    }
    std::printf("%.0f %.0f %.0f %06x\n", mapped, coloured, next, at_coloured[0]);
    return 0;
}
