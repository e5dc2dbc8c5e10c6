// The screen as a user sees it, from a program's exec on: starts the program, copies the X
// screen every few milliseconds (MIT-SHM), and tells when its window first showed, when it
// first showed only the page's colours, and when the page itself was on the screen, and
// whether any frame before that showed a colour that is neither the page's nor the desktop's
// (GTK's grey, the web view's white). Writes the samples as TSV and a strip of the frames.
//
//   bench-screen-sampler --out PREFIX [--interval-ms 4] [--settle-ms 1500] [--limit-ms 30000]
//                        [--page-colour '#fff8f0'] [--region WxH+X+Y] -- PROGRAM [ARGS...]
//
// --region limits the copy to where the window will be (each copy costs the X server a
// copy of that area: the whole screen every 4 ms is a fifth of a core).
//
// The program's standard output is read for the probe's "<seconds> render" mark (bench/shell/
// probe.cpp): sampling goes on until settle-ms after it, and the last frame is taken as the
// settled page. Prints one JSON object on standard output. Needs DISPLAY (an X server).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <cairo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kStep = 2;  // every second pixel each way: a quarter of the copy, plenty for colours

double now_s() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

int distance(Rgb a, Rgb b) { return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}); }

std::string hex(Rgb c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

std::optional<Rgb> parse_hex(const std::string& text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  const unsigned long value = std::strtoul(text.c_str() + 1, nullptr, 16);
  return Rgb{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
             static_cast<std::uint8_t>(value)};
}

// One copy of the screen, subsampled.
struct Frame {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  std::uint64_t hash = 0;
  Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

struct Area {
  int x = 0, y = 0, width = 0, height = 0;  // width 0: the whole screen
};

class ScreenCopy {
 public:
  explicit ScreenCopy(Area area) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) fail("cannot open the X display (DISPLAY)");
    if (!XShmQueryExtension(display_)) fail("the X server has no MIT-SHM");
    const int screen = DefaultScreen(display_);
    root_ = RootWindow(display_, screen);
    const int screen_width = DisplayWidth(display_, screen), screen_height = DisplayHeight(display_, screen);
    if (area.width <= 0) area = {0, 0, screen_width, screen_height};
    x_ = std::clamp(area.x, 0, screen_width - 1);
    y_ = std::clamp(area.y, 0, screen_height - 1);
    width_ = std::min(area.width, screen_width - x_);
    height_ = std::min(area.height, screen_height - y_);
    image_ = XShmCreateImage(display_, DefaultVisual(display_, screen), DefaultDepth(display_, screen), ZPixmap,
                             nullptr, &shm_, width_, height_);
    if (!image_ || image_->bits_per_pixel != 32) fail("need a 24/32-bit screen");
    shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * height_, IPC_CREAT | 0600);
    shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
    shm_.readOnly = False;
    XShmAttach(display_, &shm_);
    XSync(display_, False);
    shmctl(shm_.shmid, IPC_RMID, nullptr);  // gone once both sides detach
  }
  ~ScreenCopy() {
    XShmDetach(display_, &shm_);
    shmdt(shm_.shmaddr);
    XCloseDisplay(display_);
  }

  // Copies the screen; returns the hash of the pixels a frame keeps. Cheap: most copies
  // show what the last one showed and are never unpacked.
  std::uint64_t copy() {
    XShmGetImage(display_, root_, image_, x_, y_, AllPlanes);
    std::uint64_t hash = 1469598103934665603ULL;
    for (int y = 0; y < height_ / kStep; ++y) {
      const auto* row = this->row(y);
      for (int x = 0; x < width_ / kStep; ++x) hash = (hash ^ (row[x * kStep] & 0xffffffU)) * 1099511628211ULL;
    }
    return hash;
  }

  // The last copy as a frame.
  Frame frame(std::uint64_t hash) const {
    Frame frame;
    frame.width = width_ / kStep;
    frame.height = height_ / kStep;
    frame.hash = hash;
    frame.pixels.resize(static_cast<std::size_t>(frame.width) * frame.height);
    const int red_shift = shift(image_->red_mask), green_shift = shift(image_->green_mask),
              blue_shift = shift(image_->blue_mask);
    for (int y = 0; y < frame.height; ++y) {
      const auto* row = this->row(y);
      for (int x = 0; x < frame.width; ++x) {
        const std::uint32_t p = row[x * kStep];
        frame.pixels[static_cast<std::size_t>(y) * frame.width + x] = {static_cast<std::uint8_t>(p >> red_shift),
                                                                       static_cast<std::uint8_t>(p >> green_shift),
                                                                       static_cast<std::uint8_t>(p >> blue_shift)};
      }
    }
    return frame;
  }

  [[noreturn]] static void fail(const char* why) {
    std::fprintf(stderr, "bench-screen-sampler: %s\n", why);
    std::exit(2);
  }

 private:
  const std::uint32_t* row(int y) const {
    return reinterpret_cast<const std::uint32_t*>(image_->data +
                                                  static_cast<std::size_t>(y * kStep) * image_->bytes_per_line);
  }
  static int shift(unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++s;
    }
    return s;
  }

  Display* display_ = nullptr;
  Window root_ = 0;
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  XImage* image_ = nullptr;
  XShmSegmentInfo shm_{};
};

struct Options {
  std::string out;
  Area region;
  double interval_ms = 4;
  double settle_ms = 1500;
  double limit_ms = 30000;
  std::optional<Rgb> page_colour;
  std::vector<char*> command;
};

Options parse(int argc, char** argv) {
  Options options;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) ScreenCopy::fail("an option lacks its value");
      return argv[++i];
    };
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--out")
      options.out = value();
    else if (arg == "--interval-ms")
      options.interval_ms = std::stod(value());
    else if (arg == "--settle-ms")
      options.settle_ms = std::stod(value());
    else if (arg == "--limit-ms")
      options.limit_ms = std::stod(value());
    else if (arg == "--page-colour")
      options.page_colour = parse_hex(value());
    else if (arg == "--region") {
      const std::string text = value();
      if (std::sscanf(text.c_str(), "%dx%d+%d+%d", &options.region.width, &options.region.height, &options.region.x,
                      &options.region.y) != 4)
        ScreenCopy::fail("--region takes WxH+X+Y");
    } else
      ScreenCopy::fail("unknown option");
  }
  for (; i < argc; ++i) options.command.push_back(argv[i]);
  if (options.command.empty() || options.out.empty()) ScreenCopy::fail("usage: --out PREFIX [...] -- PROGRAM [ARGS]");
  options.command.push_back(nullptr);
  return options;
}

struct Sample {
  double t_ms;
  int frame;
};

// What one frame shows inside the window's region, as parts of that region.
struct Classes {
  double desktop = 0, background = 0, page = 0, foreign = 0;
  Rgb seen;          // the commonest colour that is not the desktop's
  Rgb foreign_seen;  // the commonest foreign colour
  double differs_from_settled = 0;
};

struct Region {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // half-open, in frame pixels
  int area() const { return std::max(0, x1 - x0) * std::max(0, y1 - y0); }
};

std::uint32_t quantized(Rgb c) { return (c.r >> 2) << 12 | (c.g >> 2) << 6 | (c.b >> 2); }

constexpr int kSame = 2;      // channel difference still counted as the same colour
constexpr int kContent = 32;  // difference that makes a pixel differ from the settled page

class Analysis {
 public:
  Analysis(const Frame& desktop, const Frame& settled, const Frame& settled_before, std::optional<Rgb> page_colour)
      : desktop_(desktop), settled_(settled) {
    // The window: where the settled screen differs from the desktop.
    region_ = {settled.width, settled.height, 0, 0};
    for (int y = 0; y < settled.height; ++y)
      for (int x = 0; x < settled.width; ++x)
        if (distance(settled.at(x, y), desktop.at(x, y)) > kSame) {
          region_.x0 = std::min(region_.x0, x);
          region_.y0 = std::min(region_.y0, y);
          region_.x1 = std::max(region_.x1, x + 1);
          region_.y1 = std::max(region_.y1, y + 1);
        }
    if (region_.area() == 0) region_ = {0, 0, settled.width, settled.height};
    // The page's colours: how much of each the settled window shows, and its background.
    std::map<std::uint32_t, int> counts;
    for (int y = region_.y0; y < region_.y1; ++y)
      for (int x = region_.x0; x < region_.x1; ++x) {
        ++palette_[quantized(settled.at(x, y))];
        ++counts[pack(settled.at(x, y))];
      }
    background_ = page_colour.value_or(unpack(
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first));
    // What changes by itself (the spinner): the settled page is reached when a frame differs
    // from it no more than the page differs from itself.
    const double self = differs(settled_before, settled);
    rendered_bound_ = std::max(0.0025, 2.0 * self);
  }

  const Region& region() const { return region_; }
  Rgb background() const { return background_; }
  double rendered_bound() const { return rendered_bound_; }

  // A pixel is the page's when it is the background, or of a colour the settled page shows
  // no less of: a colour the page uses for a small button cannot fill the window.
  Classes classify(const Frame& frame) const {
    Classes c;
    std::unordered_map<std::uint32_t, int> seen, buckets;
    std::unordered_map<std::uint32_t, std::uint32_t> example;
    const double area = region_.area();
    for (int y = region_.y0; y < region_.y1; ++y)
      for (int x = region_.x0; x < region_.x1; ++x) {
        const Rgb p = frame.at(x, y);
        if (distance(p, desktop_.at(x, y)) <= kSame) {
          c.desktop += 1;
          continue;
        }
        ++seen[pack(p)];
        if (distance(p, background_) <= kSame) {
          c.background += 1;
          continue;
        }
        ++buckets[quantized(p)];
        example.emplace(quantized(p), pack(p));
      }
    const int slack = static_cast<int>(area * 0.005);
    int worst = 0;
    for (const auto& [bucket, n] : buckets) {
      const auto in_page = palette_.find(bucket);
      const int allowed = in_page == palette_.end() ? 0 : in_page->second + slack;
      const int excess = std::max(0, n - allowed);
      c.page += n - excess;
      c.foreign += excess;
      if (excess > worst) {
        worst = excess;
        c.foreign_seen = unpack(example.at(bucket));
      }
    }
    c.desktop /= area;
    c.background /= area;
    c.page /= area;
    c.foreign /= area;
    c.seen = commonest(seen);
    c.differs_from_settled = differs(frame, settled_);
    return c;
  }

 private:
  static std::uint32_t pack(Rgb c) { return static_cast<std::uint32_t>(c.r) << 16 | c.g << 8 | c.b; }
  static Rgb unpack(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  }
  static Rgb commonest(const std::unordered_map<std::uint32_t, int>& counts) {
    if (counts.empty()) return {};
    return unpack(
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first);
  }
  double differs(const Frame& a, const Frame& b) const {
    long n = 0;
    for (int y = region_.y0; y < region_.y1; ++y)
      for (int x = region_.x0; x < region_.x1; ++x)
        if (distance(a.at(x, y), b.at(x, y)) > kContent) ++n;
    return static_cast<double>(n) / region_.area();
  }

  const Frame& desktop_;
  const Frame& settled_;
  Region region_;
  std::unordered_map<std::uint32_t, int> palette_;  // quantized colour -> pixels in the settled window
  Rgb background_;
  double rendered_bound_ = 0;
};

// The strip: one picture per change of what the window shows, until the page is up.
void write_strip(const std::string& file, const std::vector<Frame>& frames, const std::vector<int>& shown,
                 const std::vector<std::string>& labels, const Region& region) {
  if (shown.empty()) return;
  constexpr int kColumns = 6, kScale = 2, kLabel = 28, kGap = 6;
  const int w = std::max(1, region.x1 - region.x0) / kScale, h = std::max(1, region.y1 - region.y0) / kScale;
  const int rows = (static_cast<int>(shown.size()) + kColumns - 1) / kColumns;
  const int columns = std::min<int>(kColumns, static_cast<int>(shown.size()));
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, columns * (w + kGap) + kGap, rows * (h + kLabel + kGap) + kGap);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
  cairo_paint(cr);
  cairo_surface_flush(surface);
  auto* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const Frame& f = frames[static_cast<std::size_t>(shown[i])];
    const int ox = kGap + static_cast<int>(i % kColumns) * (w + kGap);
    const int oy = kGap + static_cast<int>(i / kColumns) * (h + kLabel + kGap);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const Rgb p = f.at(region.x0 + x * kScale, region.y0 + y * kScale);
        auto* out = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(oy + y) * stride) + ox + x;
        *out = static_cast<std::uint32_t>(p.r) << 16 | p.g << 8 | p.b;
      }
  }
  cairo_surface_mark_dirty(surface);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 11);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const int ox = kGap + static_cast<int>(i % kColumns) * (w + kGap);
    const int oy = kGap + static_cast<int>(i / kColumns) * (h + kLabel + kGap) + h;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, ox, oy, w, kLabel);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    const std::string& label = labels[i];
    const auto cut = label.find('\n');
    cairo_move_to(cr, ox + 3, oy + 12);
    cairo_show_text(cr, label.substr(0, cut).c_str());
    if (cut != std::string::npos) {
      cairo_move_to(cr, ox + 3, oy + 25);
      cairo_show_text(cr, label.substr(cut + 1).c_str());
    }
  }
  cairo_surface_write_to_png(surface, file.c_str());
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

std::string fixed(double v, int digits = 1) {
  if (std::isnan(v)) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", digits, v);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  ScreenCopy screen(options.region);
  std::vector<Frame> frames;
  frames.push_back(screen.frame(screen.copy()));  // frame 0: the desktop before the program
  std::vector<Sample> samples;

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) ScreenCopy::fail("pipe");
  const double exec_at = now_s();
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    dup2(out[1], STDOUT_FILENO);
    execvp(options.command[0], options.command.data());
    _exit(127);
  }
  close(out[1]);
  fcntl(out[0], F_SETFL, O_NONBLOCK);

  std::string pending;
  double render_mark = NAN;  // seconds after exec, from the probe's own clock
  double stop_at = exec_at + options.limit_ms / 1000;
  // Every frame is kept until a while after the page reported itself (the part that counts);
  // later ones only serve to find the settled page, so only the latest few stay.
  constexpr std::size_t kKeepAtMost = 600;
  struct Late {
    double t_ms;
    Frame frame;
  };
  std::deque<Late> late;
  double next = exec_at;
  for (;;) {
    if (now_s() >= stop_at) break;
    const std::uint64_t hash = screen.copy();
    const double t_ms = (now_s() - exec_at) * 1000;
    const bool counts = std::isnan(render_mark) || t_ms < (render_mark + 1.0) * 1000;
    if (counts) {
      if (hash != frames.back().hash && frames.size() < kKeepAtMost) frames.push_back(screen.frame(hash));
      samples.push_back({t_ms, static_cast<int>(frames.size()) - 1});
    } else if (hash != (late.empty() ? frames.back().hash : late.back().frame.hash)) {
      late.push_back({t_ms, screen.frame(hash)});
      if (late.size() > 100) late.pop_front();
    }

    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) pending.append(buffer, static_cast<std::size_t>(n));
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      const auto space = line.find(' ');
      if (space != std::string::npos && line.substr(space + 1) == "render" && std::isnan(render_mark)) {
        render_mark = std::stod(line.substr(0, space)) - exec_at;
        stop_at = std::min(stop_at, exec_at + render_mark + std::max(options.settle_ms / 1000, 1.3));
      }
    }
    next += options.interval_ms / 1000;
    const double wait = next - now_s();
    if (wait > 0) {
      timespec pause{static_cast<time_t>(wait), static_cast<long>((wait - std::floor(wait)) * 1e9)};
      nanosleep(&pause, nullptr);
    } else {
      next = now_s();  // behind: no catching up in a burst
    }
  }
  const double end_ms = (now_s() - exec_at) * 1000;
  kill(-child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(out[0]);

  // The settled page: the last frame; the one 300 ms before it shows what moves by itself.
  const Frame& settled = late.empty() ? frames.back() : late.back().frame;
  const Frame* settled_before = &frames.back();
  for (auto it = late.rbegin(); it != late.rend(); ++it)
    if (end_ms - it->t_ms >= 300) {
      settled_before = &it->frame;
      break;
    }
  const Analysis analysis(frames.front(), settled, *settled_before, options.page_colour);

  std::vector<Classes> classes(frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) classes[i] = analysis.classify(frames[i]);

  double first_frame = NAN, page_colours = NAN, rendered = NAN;
  Rgb first_colour;
  double foreign_max = 0;
  Rgb foreign_colour;
  struct Shown {
    double t;
    Rgb colour;
    double foreign;
  };
  std::vector<Shown> foreign_frames;
  std::ofstream tsv(options.out + ".tsv");
  tsv << "t_ms\tframe\tdesktop\tbackground\tpage\tforeign\tseen\tforeign_colour\tdiffers_from_settled\n";
  int last_frame = -1;
  std::vector<int> strip;
  std::vector<std::string> labels;
  std::string last_seen;
  double last_strip_t = -1e9;
  for (const auto& s : samples) {
    const Classes& c = classes[static_cast<std::size_t>(s.frame)];
    tsv << fixed(s.t_ms) << '\t' << s.frame << '\t' << fixed(c.desktop * 100, 2) << '\t' << fixed(c.background * 100, 2)
        << '\t' << fixed(c.page * 100, 2) << '\t' << fixed(c.foreign * 100, 2) << '\t' << hex(c.seen) << '\t'
        << hex(c.foreign_seen) << '\t' << fixed(c.differs_from_settled * 100, 3) << '\n';
    const bool window_shown = c.desktop < 0.5;
    if (std::isnan(first_frame) && window_shown) {
      first_frame = s.t_ms;
      first_colour = c.seen;
    }
    if (std::isnan(page_colours) && c.background + c.page >= 0.98) page_colours = s.t_ms;
    const bool is_rendered = c.differs_from_settled <= analysis.rendered_bound();
    if (std::isnan(rendered) && is_rendered && window_shown) rendered = s.t_ms;
    const bool before_page = std::isnan(rendered) || s.t_ms <= rendered;
    if (before_page && !std::isnan(first_frame) && c.foreign > 0.005 && s.frame != last_frame) {
      foreign_frames.push_back({s.t_ms, c.foreign_seen, c.foreign});
      if (c.foreign > foreign_max) {
        foreign_max = c.foreign;
        foreign_colour = c.foreign_seen;
      }
    }
    // The strip: every change of what the window mostly shows, and a frame every 50 ms
    // while it changes, from its first frame to the page (and a little after).
    const bool in_strip_span = !std::isnan(first_frame) && (std::isnan(rendered) || s.t_ms <= rendered + 200);
    if (in_strip_span && s.frame != last_frame && strip.size() < 48) {
      const std::string seen = hex(c.seen) + (c.foreign > 0.005 ? " foreign" : "");
      if (seen != last_seen || s.t_ms - last_strip_t >= 50 ||
          (is_rendered && !std::isnan(rendered) && s.t_ms == rendered)) {
        strip.push_back(s.frame);
        char label[96];
        std::snprintf(label, sizeof label, "%.0f ms %s\n%s%s", s.t_ms, hex(c.seen).c_str(),
                      c.foreign > 0.005 ? "FOREIGN " : "", is_rendered ? "page" : "");
        labels.emplace_back(label);
        last_seen = seen;
        last_strip_t = s.t_ms;
      }
    }
    last_frame = s.frame;
  }
  write_strip(options.out + ".png", frames, strip, labels, analysis.region());

  std::vector<double> gaps;
  for (std::size_t i = 1; i < samples.size(); ++i) gaps.push_back(samples[i].t_ms - samples[i - 1].t_ms);
  std::sort(gaps.begin(), gaps.end());
  const double gap_median = gaps.empty() ? NAN : gaps[gaps.size() / 2];
  const double gap_p95 = gaps.empty() ? NAN : gaps[gaps.size() * 95 / 100];

  const auto& r = analysis.region();
  std::printf(
      "{\"first_frame_ms\":%s,\"first_frame_colour\":\"%s\",\"page_colours_ms\":%s,\"page_rendered_ms\":%s,"
      "\"render_mark_ms\":%s,\"page_colour\":\"%s\",\"foreign_max_pct\":%s,\"foreign_colour\":\"%s\","
      "\"foreign_frames\":[",
      fixed(first_frame).c_str(), hex(first_colour).c_str(), fixed(page_colours).c_str(), fixed(rendered).c_str(),
      fixed(render_mark * 1000).c_str(), hex(analysis.background()).c_str(), fixed(foreign_max * 100, 2).c_str(),
      hex(foreign_colour).c_str());
  for (std::size_t i = 0; i < foreign_frames.size() && i < 20; ++i)
    std::printf("%s{\"t_ms\":%s,\"colour\":\"%s\",\"pct\":%s}", i ? "," : "", fixed(foreign_frames[i].t).c_str(),
                hex(foreign_frames[i].colour).c_str(), fixed(foreign_frames[i].foreign * 100, 2).c_str());
  std::printf(
      "],\"foreign_frame_count\":%zu,\"samples\":%zu,\"distinct_frames\":%zu,\"interval_ms_median\":%s,"
      "\"interval_ms_p95\":%s,\"window\":[%d,%d,%d,%d]}\n",
      foreign_frames.size(), samples.size(), frames.size(), fixed(gap_median, 2).c_str(), fixed(gap_p95, 2).c_str(),
      r.x0 * kStep, r.y0 * kStep, (r.x1 - r.x0) * kStep, (r.y1 - r.y0) * kStep);
  return 0;
}
