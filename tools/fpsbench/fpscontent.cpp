// fpscontent: the X11 side of the frame-rate benchmark.
//
//   fpscontent paint blocks|flat|photo SECONDS LOG
//       A full-screen window over everything on DISPLAY that changes at every
//       frame (60 a second) and carries the frame counter (framecounter.h):
//       small blocks at random places, flat full screen (solid panels and short
//       runs whose colours move on), or a panning photo-like picture. Writes
//       "<counter> <monotonic ns>" for each frame once it is on the screen.
//       Ends after SECONDS or at SIGTERM, whichever comes first.
//   fpscontent watch CONTENT SECONDS LOG
//       Polls the counter on DISPLAY's screen (about every millisecond) and
//       writes "<counter> <monotonic ns>" for each counter of CONTENT first
//       seen. The window starts at the first one seen (awaited, bounded);
//       exits 1 when none comes.
//   fpscontent firstpaint SECONDS
//       Prints the boot-time clock in ns when most of DISPLAY's screen first
//       differs from what it showed at start: a window was painted.
//   fpscontent report PAINT THROUGH DIRECT [NAME=CPU-MS ...]
//       fps, latency percentiles and stalls of both paths and their ratios,
//       and each CPU time given per frame shown through the receiver
//       (cpu_NAME_ms_per_frame), as key=value pairs on one line.
//
// All hosts of the benchmark run on one machine: one monotonic clock.

#include "framecounter.h"
#include "tools/rfbbench/benchpictures.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <csignal>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using benchpictures::Random;

constexpr long FrameNs = 1000000000L / 60;
constexpr int PanRange = 480;   // the photo is this much wider than the screen
constexpr int64_t StallNs = 100000000;
// How long a watcher waits for the first counter: a busy machine may take long.
constexpr double ReadySeconds = 60;

volatile std::sig_atomic_t stopPainting = 0;

int64_t nowNs(clockid_t clock = CLOCK_MONOTONIC)
{
    timespec t;
    clock_gettime(clock, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void sleepUntil(int64_t ns)
{
    timespec t{time_t(ns / 1000000000), long(ns % 1000000000)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr);
}

int usage()
{
    std::fprintf(stderr, "usage: fpscontent paint blocks|flat|photo SECONDS LOG\n"
                         "       fpscontent watch blocks|flat|photo SECONDS LOG\n"
                         "       fpscontent firstpaint SECONDS\n"
                         "       fpscontent report PAINT THROUGH DIRECT [NAME=CPU-MS ...]\n");
    return 2;
}

// An XShm image of the default visual (32 bits a pixel on a depth-24 screen).
struct ShmImage {
    Display *display = nullptr;
    XImage *image = nullptr;
    XShmSegmentInfo info{};

    bool create(Display *d, int w, int h)
    {
        display = d;
        const int screen = DefaultScreen(d);
        image = XShmCreateImage(d, DefaultVisual(d, screen), unsigned(DefaultDepth(d, screen)), ZPixmap, nullptr, &info,
                                unsigned(w), unsigned(h));
        if (!image || image->bits_per_pixel != 32)
            return false;
        info.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * size_t(h), IPC_CREAT | 0600);
        if (info.shmid < 0)
            return false;
        info.shmaddr = image->data = static_cast<char *>(shmat(info.shmid, nullptr, 0));
        info.readOnly = False;
        const bool attached = XShmAttach(d, &info);
        XSync(d, False);
        shmctl(info.shmid, IPC_RMID, nullptr); // gone once both sides detach
        return attached;
    }
    ~ShmImage()
    {
        if (!image)
            return;
        XShmDetach(display, &info);
        shmdt(info.shmaddr);
        image->data = nullptr;
        XDestroyImage(image);
    }
    uint32_t *row(int y) const { return reinterpret_cast<uint32_t *>(image->data + size_t(y) * size_t(image->bytes_per_line)); }
};

bool writeLog(const std::string &path, const std::vector<std::pair<int, int64_t>> &entries, int64_t start, int64_t end)
{
    std::ofstream out(path);
    out << "# start " << start << "\n# end " << end << "\n";
    for (const auto &e : entries)
        out << e.first << ' ' << e.second << '\n';
    return bool(out);
}

// --- paint ---------------------------------------------------------------------

void fillPhoto(const ShmImage &picture, int w, int h)
{
    Random random{benchpictures::photoSeed};
    for (int y = 0; y < h; ++y) {
        uint32_t *line = picture.row(y);
        for (int x = 0; x < w; ++x)
            line[x] = benchpictures::photoPixel(x, y, random);
    }
}

// rfbbench's flat picture; every colour moves one place in the palette each
// frame, so the whole screen changes.
void paintFlat(Display *d, Window w, GC gc, int width, int height, int frame)
{
    std::vector<XRectangle> rects[benchpictures::flatColours];
    benchpictures::flatLayout(width, height, frame, [&rects](int x, int y, int rw, int rh, int colour) {
        rects[colour].push_back({short(x), short(y), (unsigned short)rw, (unsigned short)rh});
    });
    for (int c = 0; c < benchpictures::flatColours; ++c) {
        XSetForeground(d, gc, benchpictures::flatPalette[c]);
        XFillRectangles(d, w, gc, rects[c].data(), int(rects[c].size()));
    }
}

void paintBlocks(Display *d, Window w, GC gc, int width, int height, Random &random)
{
    for (int i = 0; i < 16; ++i) {
        XSetForeground(d, gc, random() & 0xFFFFFF);
        XFillRectangle(d, w, gc, int(random() % unsigned(width - 48)), int(random() % unsigned(height - 48)), 48, 48);
    }
}

void paintCounter(Display *d, Window w, GC gc, int value)
{
    std::vector<XRectangle> white, black;
    for (int row = 0; row < 2; ++row)
        for (int bit = 0; bit < framecounter::Bits; ++bit) {
            const XRectangle r{short(framecounter::Left + bit * framecounter::Block),
                               short(framecounter::Top + row * framecounter::Block), framecounter::Block,
                               framecounter::Block};
            (framecounter::white(value, row, bit) ? white : black).push_back(r);
        }
    XSetForeground(d, gc, 0xFFFFFF);
    XFillRectangles(d, w, gc, white.data(), int(white.size()));
    XSetForeground(d, gc, 0x000000);
    XFillRectangles(d, w, gc, black.data(), int(black.size()));
}

int paint(const std::string &kind, double seconds, const std::string &logPath)
{
    if (kind != "blocks" && kind != "flat" && kind != "photo")
        return usage();
    Display *d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "fpscontent: no display\n");
        return 1;
    }
    const int screen = DefaultScreen(d);
    const int width = DisplayWidth(d, screen), height = DisplayHeight(d, screen);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0;
    const Window window = XCreateWindow(d, RootWindow(d, screen), 0, 0, unsigned(width), unsigned(height), 0,
                                        CopyFromParent, InputOutput, CopyFromParent,
                                        CWOverrideRedirect | CWBackPixel, &attributes);
    const GC gc = XCreateGC(d, window, 0, nullptr);
    XMapRaised(d, window);

    ShmImage picture;
    if (kind == "photo") {
        if (!XShmQueryExtension(d) || !picture.create(d, width + PanRange, height)) {
            std::fprintf(stderr, "fpscontent: no shared-memory image\n");
            return 1;
        }
        fillPhoto(picture, width + PanRange, height);
    }
    XSync(d, False);

    // The caller stops the painter once its readers are done.
    std::signal(SIGTERM, [](int) { stopPainting = 1; });
    Random random{4242};
    std::vector<std::pair<int, int64_t>> frames;
    const int64_t start = nowNs();
    int64_t end = start + int64_t(seconds * 1e9);
    int64_t next = start;
    for (int frame = 1; nowNs() < end && !stopPainting; ++frame) {
        if (kind == "blocks")
            paintBlocks(d, window, gc, width, height, random);
        else if (kind == "flat")
            paintFlat(d, window, gc, width, height, frame);
        else
            XShmPutImage(d, window, gc, picture.image, (frame * 8) % PanRange, 0, 0, 0, unsigned(width),
                         unsigned(height), False);
        const int value = (framecounter::first(kind) + frame) & framecounter::Mask;
        paintCounter(d, window, gc, value);
        // Above whatever the program raised meanwhile.
        XRaiseWindow(d, window);
        XSync(d, False);
        frames.emplace_back(value, nowNs());
        next += FrameNs;
        const int64_t now = nowNs();
        if (next < now)
            next = now; // behind: the next frame at once, no catching up
        else
            sleepUntil(next);
    }
    end = std::min(end, nowNs());
    return writeLog(logPath, frames, start, end) ? 0 : 1;
}

// --- watch ---------------------------------------------------------------------

int watch(const std::string &content, double seconds, const std::string &logPath)
{
    Display *d = XOpenDisplay(nullptr);
    if (!d || !XShmQueryExtension(d)) {
        std::fprintf(stderr, "fpscontent: no display with shared memory\n");
        return 1;
    }
    const Window root = DefaultRootWindow(d);
    ShmImage region;
    if (!region.create(d, framecounter::Width, framecounter::Height))
        return 1;
    const auto brightness = [&region](int x, int y) {
        const uint32_t p = region.row(y)[x];
        return int(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
    };
    std::vector<std::pair<int, int64_t>> seen;
    int last = -1;
    // The window starts at the first counter seen.
    int64_t start = nowNs();
    int64_t end = start + int64_t(ReadySeconds * 1e9);
    for (int64_t now = start; now < end; now = nowNs()) {
        if (!XShmGetImage(d, root, region.image, framecounter::Left, framecounter::Top, AllPlanes))
            return 1;
        const int64_t at = nowNs();
        const int value = framecounter::read(brightness);
        if (framecounter::ofContent(value, framecounter::first(content)) && value != last) {
            if (seen.empty()) {
                start = at;
                end = start + int64_t(seconds * 1e9);
            }
            seen.emplace_back(value, at);
            last = value;
        }
        sleepUntil(at + 1000000);
    }
    if (seen.empty()) {
        std::fprintf(stderr, "fpscontent: no frame counter on the screen\n");
        return 1;
    }
    return writeLog(logPath, seen, start, end) ? 0 : 1;
}

// --- firstpaint ------------------------------------------------------------------

int firstPaint(double seconds)
{
    Display *d = XOpenDisplay(nullptr);
    if (!d || !XShmQueryExtension(d))
        return 1;
    const int screen = DefaultScreen(d);
    const int width = DisplayWidth(d, screen), height = DisplayHeight(d, screen);
    ShmImage before, now;
    if (!before.create(d, width, height) || !now.create(d, width, height))
        return 1;
    const Window root = RootWindow(d, screen);
    XShmGetImage(d, root, before.image, 0, 0, AllPlanes);
    const int64_t end = nowNs() + int64_t(seconds * 1e9);
    while (nowNs() < end) {
        XShmGetImage(d, root, now.image, 0, 0, AllPlanes);
        const int64_t at = nowNs(CLOCK_BOOTTIME);
        long changed = 0;
        for (int y = 0; y < height; y += 8) // every eighth row is plenty
            for (int x = 0; x < width; ++x)
                changed += before.row(y)[x] != now.row(y)[x];
        if (changed * 2 > long(width) * ((height + 7) / 8)) {
            std::printf("%lld\n", static_cast<long long>(at));
            return 0;
        }
        sleepUntil(nowNs() + 5000000);
    }
    std::fprintf(stderr, "fpscontent: nothing was painted\n");
    return 1;
}

// --- report ----------------------------------------------------------------------

struct Log {
    std::map<std::string, double> values; // "# key value" lines
    std::vector<std::pair<int, int64_t>> entries;
};

bool readLog(const std::string &path, Log *log)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        if (line.rfind("# ", 0) == 0) {
            std::string hash, key;
            double value = 0;
            if (fields >> hash >> key >> value)
                log->values[key] = value;
            continue;
        }
        int counter;
        long long at;
        if (fields >> counter >> at)
            log->entries.emplace_back(counter, at);
    }
    return true;
}

struct PathFigures {
    double fps = 0, p50 = 0, p95 = 0;
    int stalls = 0;
    int frames = 0;
};

double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

PathFigures figures(const Log &painted, const Log &seen)
{
    // Counters do not wrap within a run: each names one frame.
    std::map<int, int64_t> paintedAt;
    for (const auto &e : painted.entries)
        paintedAt[e.first] = e.second;
    PathFigures f;
    std::vector<double> latencies;
    const int64_t start = int64_t(seen.values.count("start") ? seen.values.at("start") : 0);
    const int64_t end = int64_t(seen.values.count("end") ? seen.values.at("end") : 0);
    int64_t previous = start;
    for (const auto &e : seen.entries) {
        const auto p = paintedAt.find(e.first);
        if (p == paintedAt.end())
            continue;
        latencies.push_back(double(e.second - p->second) / 1e6);
        if (e.second - previous > StallNs)
            ++f.stalls;
        previous = e.second;
    }
    if (end - previous > StallNs)
        ++f.stalls;
    f.frames = int(latencies.size());
    f.fps = end > start ? latencies.size() / (double(end - start) / 1e9) : 0;
    f.p50 = percentile(latencies, 0.5);
    f.p95 = percentile(latencies, 0.95);
    return f;
}

double ratio(double a, double b)
{
    return b > 0 ? a / b : 0;
}

int report(int argc, char **argv)
{
    if (argc < 5)
        return usage();
    Log painted, through, direct;
    if (!readLog(argv[2], &painted) || !readLog(argv[3], &through) || !readLog(argv[4], &direct)) {
        std::fprintf(stderr, "fpscontent: cannot read the logs\n");
        return 1;
    }
    const PathFigures t = figures(painted, through), dir = figures(painted, direct);
    const double paintSeconds = (painted.values["end"] - painted.values["start"]) / 1e9;
    std::printf("painted_fps=%.1f through_fps=%.1f direct_fps=%.1f fps_ratio=%.2f", painted.entries.size() / paintSeconds,
                t.fps, dir.fps, ratio(t.fps, dir.fps));
    std::printf(" through_p50_ms=%.1f direct_p50_ms=%.1f p50_ratio=%.2f", t.p50, dir.p50, ratio(t.p50, dir.p50));
    std::printf(" through_p95_ms=%.1f direct_p95_ms=%.1f p95_ratio=%.2f", t.p95, dir.p95, ratio(t.p95, dir.p95));
    std::printf(" through_stalls=%d direct_stalls=%d", t.stalls, dir.stalls);
    for (int i = 5; i < argc && t.frames > 0; ++i) {
        const std::string given = argv[i];
        const size_t equals = given.find('=');
        if (equals == std::string::npos)
            return usage();
        std::printf(" cpu_%s_ms_per_frame=%.2f", given.substr(0, equals).c_str(),
                    std::atof(given.c_str() + equals + 1) / t.frames);
    }
    if (direct.values["updates"] > 0) {
        // Reference: the direct client's own decoding of an update, plus one
        // full-frame copy (what showing a decoded frame needs at least).
        const double decode = direct.values["decode_ns"] / direct.values["updates"] / 1e6;
        const double copy = direct.values["memcpy_ns"] / 1e6;
        std::printf(" direct_decode_ms=%.2f memcpy_ms=%.2f", decode, copy);
    }
    std::printf("\n");
    return t.frames > 0 && dir.frames > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    if (command == "paint" && argc == 5)
        return paint(argv[2], std::atof(argv[3]), argv[4]);
    if (command == "watch" && argc == 5)
        return watch(argv[2], std::atof(argv[3]), argv[4]);
    if (command == "firstpaint" && argc == 3)
        return firstPaint(std::atof(argv[2]));
    if (command == "report")
        return report(argc, argv);
    return usage();
}
