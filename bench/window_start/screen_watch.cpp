// Watches the screen from outside while a window program starts, from the spawn until
// the picture has settled: spawns the command and reads rows of the root window where
// a 1180 × 760 window centred on the screen lies (every 4th pixel of 16 rows spread
// over it) as fast as the X server answers (about every 2 ms), keeping each picture
// that differs from the one before. The watch ends once the picture has stayed the
// same for 1.5 s, or 6 s after the first coloured pixels (an animated page never
// stays the same); what it shows then is the page. Prints one line, times in
// milliseconds since the spawn:
//   mapped    the first read where a pixel differs from the screen before the spawn
//   coloured  the first read where every pixel is neither the screen before nor black
//   page      the first read that shows the page: 98 % of its pixels within 12 levels
//             (of each channel) of the page's, which lets an animated landscape move
//   landscape the first read whose bottom row, below the page (the ridges of the
//             landscape and the foot of the rail), is the page's: 90 % of its pixels
//             within 12 levels, so a page still fading in over it counts already
//   darkest   among the pictures from `mapped` until the page, the share (%) of
//             pixels darker than the first coloured picture's there and darker than
//             the page's there, both by more than 12 levels (of the brighter
//             channel): a dark frame the player sees between the opening colour and
//             the page
//   colour    the colour of the centre at `coloured` (rrggbb)
// and ends the program's process group. Nothing is asked of the program: what counts
// is what the screen shows. With --timeline it also prints every picture it kept on
// standard error: its time, its darkest pixel's level and its centre's colour, after the
// spawn's time on the monotonic clock (to set beside a trace of the program's own).
// Usage: window-screen-watch [--timeline] COMMAND [ARG...]   (DISPLAY names the X server)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int k_window_width = 1180;
constexpr int k_window_height = 760;
constexpr int k_rows = 16;
constexpr int k_step = 4;
// How long a start may take before the watch gives up on it.
constexpr double k_watch_ms = 20000;
constexpr double k_still_ms = 1500;
constexpr double k_after_coloured_ms = 6000;
// How far a pixel may stray from the page's and still show it, per channel.
constexpr int k_near = 12;
constexpr double k_page_share = 0.98;
constexpr double k_landscape_share = 0.90;

using Picture = std::vector<std::uint32_t>;

struct Kept {
    double at = 0;
    Picture pixels;
};

int channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xff); }
int level(std::uint32_t pixel) { return std::max({channel(pixel, 16), channel(pixel, 8), channel(pixel, 0)}); }

bool near(std::uint32_t a, std::uint32_t b) {
    for (int shift : {16, 8, 0}) {
        if (std::abs(channel(a, shift) - channel(b, shift)) > k_near) return false;
    }
    return true;
}

Picture read_picture(Display* display, Window root, int left, int top) {
    Picture pixels;
    pixels.reserve(static_cast<std::size_t>(k_rows) * (k_window_width / k_step));
    for (int row = 0; row < k_rows; ++row) {
        int y = top + (k_window_height * (2 * row + 1)) / (2 * k_rows);
        XImage* image = XGetImage(display, root, left, y, k_window_width, 1, AllPlanes, ZPixmap);
        for (int x = 0; x < k_window_width; x += k_step) {
            pixels.push_back(image ? static_cast<std::uint32_t>(XGetPixel(image, x, 0)) & 0xffffff : 0);
        }
        if (image) XDestroyImage(image);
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
    bool timeline = argc > 1 && std::strcmp(argv[1], "--timeline") == 0;
    int first_arg = timeline ? 2 : 1;
    if (argc <= first_arg) {
        std::fprintf(stderr, "usage: window-screen-watch [--timeline] COMMAND [ARG...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "window-screen-watch: the X server could not be reached.\n");
        return 1;
    }
    Window root = DefaultRootWindow(display);
    int left = (DisplayWidth(display, DefaultScreen(display)) - k_window_width) / 2;
    int top = (DisplayHeight(display, DefaultScreen(display)) - k_window_height) / 2;
    Picture before = read_picture(display, root, left, top);

    auto start = Clock::now();
    pid_t child = fork();
    if (child < 0) {
        std::perror("window-screen-watch: fork");
        return 1;
    }
    if (child == 0) {
        setpgid(0, 0);
        // What the program prints is not the watch's.
        if (FILE* null = std::freopen("/dev/null", "w", stdout); !null) _exit(127);
        execvp(argv[first_arg], argv + first_arg);
        std::perror("window-screen-watch: exec");
        _exit(127);
    }
    setpgid(child, child);

    std::vector<Kept> kept;
    double mapped = -1, coloured = -1;
    std::size_t coloured_index = 0;
    while (since(start) < k_watch_ms) {
        Picture now = read_picture(display, root, left, top);
        double t = since(start);
        if (kept.empty() ? now != before : now != kept.back().pixels) {
            if (mapped < 0) mapped = t;
            kept.push_back({t, std::move(now)});
            auto const& p = kept.back().pixels;
            bool colour = true;
            for (std::size_t i = 0; i < p.size() && colour; ++i) colour = p[i] != 0 && p[i] != before[i];
            if (coloured < 0 && colour) {
                coloured = t;
                coloured_index = kept.size() - 1;
            }
        }
        if (coloured >= 0 && (t - kept.back().at >= k_still_ms || t - coloured >= k_after_coloured_ms)) break;
        if (waitpid(child, nullptr, WNOHANG) == child) {
            child = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    if (child > 0) end_group(child);
    XCloseDisplay(display);
    if (coloured < 0) {
        std::fprintf(stderr, "window-screen-watch: %s showed no coloured pixels.\n", argv[first_arg]);
        return 1;
    }

    Picture const& page = kept.back().pixels;
    Picture const& opening = kept[coloured_index].pixels;
    double page_at = kept.back().at;
    std::size_t page_index = kept.size() - 1;
    for (std::size_t k = coloured_index; k < kept.size(); ++k) {
        auto const& p = kept[k].pixels;
        std::size_t close = 0;
        for (std::size_t i = 0; i < p.size(); ++i) close += near(p[i], page[i]) ? 1 : 0;
        if (static_cast<double>(close) >= k_page_share * static_cast<double>(p.size())) {
            page_at = kept[k].at;
            page_index = k;
            break;
        }
    }
    double landscape_at = kept.back().at;
    std::size_t const row = static_cast<std::size_t>(k_window_width / k_step);
    for (std::size_t k = coloured_index; k < kept.size(); ++k) {
        auto const& p = kept[k].pixels;
        std::size_t close = 0;
        for (std::size_t i = p.size() - row; i < p.size(); ++i) close += near(p[i], page[i]) ? 1 : 0;
        if (static_cast<double>(close) >= k_landscape_share * static_cast<double>(row)) {
            landscape_at = kept[k].at;
            break;
        }
    }
    double darkest = 0;
    for (std::size_t k = 0; k < page_index; ++k) {
        auto const& p = kept[k].pixels;
        std::size_t dark = 0;
        for (std::size_t i = 0; i < p.size(); ++i) {
            int l = level(p[i]);
            dark += l + k_near < level(opening[i]) && l + k_near < level(page[i]) ? 1 : 0;
        }
        darkest = std::max(darkest, 100.0 * static_cast<double>(dark) / static_cast<double>(p.size()));
    }
    if (timeline) {
        std::fprintf(stderr, "spawned at %.1f ms of the monotonic clock\n",
                     std::chrono::duration<double, std::milli>(start.time_since_epoch()).count());
        for (auto const& k : kept) {
            int low = 255;
            for (auto pixel : k.pixels) low = std::min(low, level(pixel));
            std::size_t centre = static_cast<std::size_t>(k_rows / 2) * (k_window_width / k_step) + k_window_width / k_step / 2;
            std::fprintf(stderr, "%8.1f ms  darkest level %3d  centre %06x\n", k.at, low, k.pixels[centre]);
        }
    }
    std::printf("%.0f %.0f %.0f %.0f %.1f %06x\n", mapped, coloured, page_at, landscape_at, darkest,
                opening[static_cast<std::size_t>(k_rows / 2) * (k_window_width / k_step) + k_window_width / k_step / 2]);
    return 0;
}
