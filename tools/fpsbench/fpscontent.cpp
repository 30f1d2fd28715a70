// fpscontent: the X11 side of the frame-rate benchmark.
//
//   fpscontent paint blocks|flat|photo SECONDS LOG
//       A full-screen window over everything on DISPLAY that changes at every
//       frame (60 a second) and carries the frame counter (framecounter.h):
//       small blocks at random places, flat full screen (solid panels and short
//       runs whose colours move on), or a panning photo-like picture. Writes
//       "<counter> <monotonic ns>" for each frame once it is on the screen.
//       Ends after SECONDS or at SIGTERM, whichever comes first.
//   fpscontent watch CONTENT SECONDS LOG [GO]
//       Polls the counter on DISPLAY's screen (about every millisecond) and
//       writes "<counter> <monotonic ns>" for each counter of CONTENT first
//       seen. The window starts at the first one seen (awaited, bounded);
//       with GO, once one is seen it makes LOG.ready and its window starts
//       when the file GO exists, so that several watchers share one window.
//       Exits 1 when no counter comes.
//   fpscontent spots RRGGBB [TOLERANCE] [MINIMUM]
//       The centre and size of each patch of that colour on DISPLAY's screen
//       (pixels touching, at least MINIMUM of them), as "x y pixels" lines,
//       top to bottom; exits 1 when there is none.
//   fpscontent firstpaint SECONDS
//       Prints the boot-time clock in ns when most of DISPLAY's screen first
//       differs from what it showed at start: a window was painted.
//   fpscontent report PAINT DIRECT|- THROUGH... [NAME=CPU-MS ...]
//       fps, latency percentiles and stalls of the direct path and of the
//       receivers (each receiver's fps, their mean and least; latencies of all
//       their frames together), the ratios of the receivers' mean to the
//       direct path, and each CPU time given per frame shown on a receiver,
//       the frames of all receivers counted together (cpu_NAME_ms_per_frame),
//       as key=value pairs on one line.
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
#include <sys/stat.h>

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
                         "       fpscontent watch blocks|flat|photo SECONDS LOG [GO]\n"
                         "       fpscontent spots RRGGBB [TOLERANCE] [MINIMUM]\n"
                         "       fpscontent firstpaint SECONDS\n"
                         "       fpscontent report PAINT DIRECT|- THROUGH... [NAME=CPU-MS ...]\n");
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

bool exists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

int watch(const std::string &content, double seconds, const std::string &logPath, const std::string &go)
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
    // The window starts at the first counter seen, or with GO once it exists.
    bool counting = false, ready = false;
    int64_t start = nowNs();
    int64_t end = start + int64_t(ReadySeconds * 1e9);
    // A window holds one frame at least: on a busy machine a short one is
    // drawn out until its first frame (bounded), so that its rate is no zero.
    int64_t longest = end;
    for (int64_t now = start; now < end || (counting && seen.empty() && now < longest); now = nowNs()) {
        if (!XShmGetImage(d, root, region.image, framecounter::Left, framecounter::Top, AllPlanes))
            return 1;
        const int64_t at = nowNs();
        const int value = framecounter::read(brightness);
        const bool fresh = framecounter::ofContent(value, framecounter::first(content)) && value != last;
        if (fresh && !ready) {
            ready = true;
            if (!go.empty()) {
                // Told once; the window then waits for GO, as long again at most.
                std::ofstream(logPath + ".ready").put('\n');
                end = at + int64_t(ReadySeconds * 1e9);
            }
        }
        if (ready && !counting && (go.empty() || exists(go))) {
            counting = true;
            start = at;
            end = start + int64_t(seconds * 1e9);
            longest = start + int64_t(ReadySeconds * 1e9);
        }
        if (fresh && counting)
            seen.emplace_back(value, at);
        if (fresh)
            last = value;
        sleepUntil(at + 1000000);
    }
    if (!ready) {
        std::fprintf(stderr, "fpscontent: no frame counter on the screen\n");
        return 1;
    }
    if (!counting) {
        std::fprintf(stderr, "fpscontent: %s never came\n", go.c_str());
        return 1;
    }
    if (!seen.empty())
        end = std::max(end, seen.back().second);
    return writeLog(logPath, seen, start, end) ? 0 : 1;
}

// --- spots -----------------------------------------------------------------------

int spots(const std::string &rgb, int tolerance, long minimum)
{
    char *rest = nullptr;
    const unsigned long colour = std::strtoul(rgb.c_str(), &rest, 16);
    if (rgb.size() != 6 || *rest != 0)
        return usage();
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        return 1;
    const int screen = DefaultScreen(d);
    const int width = DisplayWidth(d, screen), height = DisplayHeight(d, screen);
    XImage *image = XGetImage(d, RootWindow(d, screen), 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return 1;
    const auto near = [&](unsigned long pixel, int shift) {
        return std::abs(int((pixel >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) <= tolerance;
    };
    std::vector<uint8_t> wanted(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            wanted[size_t(y) * size_t(width) + size_t(x)] = near(p, 16) && near(p, 8) && near(p, 0);
        }
    XDestroyImage(image);
    // Each patch: its pixels flooded from the first one met, row by row.
    bool any = false;
    std::vector<size_t> stack;
    for (size_t first = 0; first < wanted.size(); ++first) {
        if (!wanted[first])
            continue;
        long count = 0;
        double sx = 0, sy = 0;
        wanted[first] = 0;
        stack.assign(1, first);
        while (!stack.empty()) {
            const size_t at = stack.back();
            stack.pop_back();
            const int x = int(at % size_t(width)), y = int(at / size_t(width));
            ++count;
            sx += x;
            sy += y;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    const size_t next = size_t(ny) * size_t(width) + size_t(nx);
                    if (wanted[next]) {
                        wanted[next] = 0;
                        stack.push_back(next);
                    }
                }
        }
        if (count >= minimum) {
            std::printf("%d %d %ld\n", int(sx / double(count)), int(sy / double(count)), count);
            any = true;
        }
    }
    return any ? 0 : 1;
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

// The figures of one reader; its latencies are added to `latencies`.
PathFigures figures(const Log &painted, const Log &seen, std::vector<double> *latencies)
{
    // Counters do not wrap within a run: each names one frame.
    std::map<int, int64_t> paintedAt;
    for (const auto &e : painted.entries)
        paintedAt[e.first] = e.second;
    PathFigures f;
    std::vector<double> own;
    const int64_t start = int64_t(seen.values.count("start") ? seen.values.at("start") : 0);
    const int64_t end = int64_t(seen.values.count("end") ? seen.values.at("end") : 0);
    int64_t previous = start;
    for (const auto &e : seen.entries) {
        const auto p = paintedAt.find(e.first);
        if (p == paintedAt.end())
            continue;
        own.push_back(double(e.second - p->second) / 1e6);
        if (e.second - previous > StallNs)
            ++f.stalls;
        previous = e.second;
    }
    if (end - previous > StallNs)
        ++f.stalls;
    f.frames = int(own.size());
    f.fps = end > start ? own.size() / (double(end - start) / 1e9) : 0;
    f.p50 = percentile(own, 0.5);
    f.p95 = percentile(own, 0.95);
    latencies->insert(latencies->end(), own.begin(), own.end());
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
    Log painted, direct;
    const bool withDirect = std::string(argv[3]) != "-";
    if (!readLog(argv[2], &painted) || (withDirect && !readLog(argv[3], &direct))) {
        std::fprintf(stderr, "fpscontent: cannot read the logs\n");
        return 1;
    }
    // The receivers' logs, then the CPU times.
    std::vector<PathFigures> receivers;
    std::vector<double> latencies;
    int arg = 4;
    for (; arg < argc && std::strchr(argv[arg], '=') == nullptr; ++arg) {
        Log through;
        if (!readLog(argv[arg], &through)) {
            std::fprintf(stderr, "fpscontent: cannot read %s\n", argv[arg]);
            return 1;
        }
        receivers.push_back(figures(painted, through, &latencies));
    }
    if (receivers.empty())
        return usage();
    PathFigures t;
    std::string each;
    double least = receivers.front().fps;
    for (const PathFigures &r : receivers) {
        t.fps += r.fps / double(receivers.size());
        t.frames += r.frames;
        t.stalls += r.stalls;
        least = std::min(least, r.fps);
        char figure[32];
        std::snprintf(figure, sizeof figure, "%s%.1f", each.empty() ? "" : "/", r.fps);
        each += figure;
    }
    t.p50 = percentile(latencies, 0.5);
    t.p95 = percentile(latencies, 0.95);
    std::vector<double> directLatencies;
    const PathFigures dir = withDirect ? figures(painted, direct, &directLatencies) : PathFigures{};
    const double paintSeconds = (painted.values["end"] - painted.values["start"]) / 1e9;
    std::printf("painted_fps=%.1f receivers=%zu through_fps=%.1f through_fps_min=%.1f through_fps_each=%s",
                painted.entries.size() / paintSeconds, receivers.size(), t.fps, least, each.c_str());
    std::printf(" through_p50_ms=%.1f through_p95_ms=%.1f through_stalls=%d", t.p50, t.p95, t.stalls);
    if (withDirect) {
        std::printf(" direct_fps=%.1f direct_p50_ms=%.1f direct_p95_ms=%.1f direct_stalls=%d", dir.fps, dir.p50,
                    dir.p95, dir.stalls);
        std::printf(" fps_ratio=%.2f p50_ratio=%.2f p95_ratio=%.2f", ratio(t.fps, dir.fps), ratio(t.p50, dir.p50),
                    ratio(t.p95, dir.p95));
    }
    for (; arg < argc && t.frames > 0; ++arg) {
        const std::string given = argv[arg];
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
    const bool everyReceiverShowed = std::all_of(receivers.begin(), receivers.end(),
                                                 [](const PathFigures &r) { return r.frames > 0; });
    return everyReceiverShowed && (!withDirect || dir.frames > 0) ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    if (command == "paint" && argc == 5)
        return paint(argv[2], std::atof(argv[3]), argv[4]);
    if (command == "watch" && (argc == 5 || argc == 6))
        return watch(argv[2], std::atof(argv[3]), argv[4], argc == 6 ? argv[5] : "");
    if (command == "spots" && argc >= 3 && argc <= 5)
        return spots(argv[2], argc > 3 ? std::atoi(argv[3]) : 12, argc > 4 ? std::atol(argv[4]) : 200);
    if (command == "firstpaint" && argc == 3)
        return firstPaint(std::atof(argv[2]));
    if (command == "report")
        return report(argc, argv);
    return usage();
}
