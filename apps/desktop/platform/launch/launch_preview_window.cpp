#include "apps/desktop/platform/launch/launch_preview_window.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "apps/desktop/platform/launch/launch_preview.h"
#include "apps/desktop/platform/launch/launch_trace.h"

namespace quorvan::platform {

struct LaunchPreview {
  Shell::Impl* impl = nullptr;  // none once the shell is gone
  GtkWidget* area = nullptr;    // over the web view while shown
  // The sheet with its shadow over the column's background, kSheetShadowReach past the sheet's edges: drawn 1:1.
  cairo_surface_t* sheet = nullptr;
  ColumnPlace column = default_column_place();
  std::optional<std::filesystem::path> place_file;  // where the column's place is kept between runs
  std::optional<LaunchPage> page;                   // known once the document opened at start is ready
  SheetBox box{};
  int x0 = 0, y0 = 0, width = 0, height = 0;  // the sheet on whole pixels, as the web view snaps the page's box
  // The web view is not drawn until the preview is up or given up: its first draw would wait (up to half a
  // second) for the web process, holding the main loop and the preview with it. Once the preview is up the view
  // draws beneath it: the web process waits for each frame to be drawn before it paints the next, so a view
  // held back kept the page's first painted page from reporting for seconds.
  bool covering = true;
  bool ended = false;  // the page has reported; nothing more to learn
  guint backstop = 0;
  // The page's report, while the frame that shows its page is on its way: the preview goes at the view's next
  // draw, or at the deadline.
  std::optional<std::string> report;
  guint handover_deadline = 0;
};

namespace {

using PreviewPtr = std::shared_ptr<LaunchPreview>;

// A page that never reports (a script failure) must not leave the preview over a working page.
constexpr guint kBackstopSeconds = 60;
// After the page's report, how long the preview waits at most for the web view's frame that shows the page.
constexpr guint kHandOverMs = 400;

// Runs `work` on the main loop with the preview, unless the preview has ended or the shell is gone.
template <class Work>
void on_main(PreviewPtr preview, Work work) {
  struct Job {
    PreviewPtr preview;
    Work work;
  };
  // Before the window's redraws and the web view's messages: the preview is what the user waits for.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* job = static_cast<Job*>(data);
        if (job->preview->impl && !job->preview->ended) job->work(*job->preview);
        return G_SOURCE_REMOVE;
      },
      new Job{std::move(preview), std::move(work)}, [](gpointer data) { delete static_cast<Job*>(data); });
}

void set_rgb(cairo_t* cr, std::uint32_t rgb) {
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

// Until the web view draws, the window is the column's background (as the held-back view paints it).
gboolean on_window_draw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* p = static_cast<LaunchPreview*>(data);
  if (!p->covering) return FALSE;
  set_rgb(cr, p->column.background);
  cairo_paint(cr);
  return FALSE;
}

gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* p = static_cast<LaunchPreview*>(data);
  if (!p->impl || !p->sheet) return FALSE;
  GtkAllocation view;
  gtk_widget_get_allocation(p->impl->overlay, &view);
  const ColumnPlace& c = p->column;
  cairo_rectangle(cr, c.left, c.top, view.width - c.left - c.right, view.height - c.top - c.bottom);
  cairo_clip(cr);
  set_rgb(cr, c.background);
  cairo_paint(cr);
  cairo_set_source_surface(cr, p->sheet, p->x0 - kSheetShadowReach, p->y0 - kSheetShadowReach);
  cairo_paint(cr);
  return FALSE;
}

// The user acts before the page has shown its page: the page takes over at once.
gboolean on_input(GtkWidget*, GdkEvent* event, gpointer data) {
  switch (event->type) {
    case GDK_BUTTON_PRESS:
    case GDK_KEY_PRESS:
    case GDK_SCROLL:
    case GDK_TOUCH_BEGIN:
      launch_preview_end(*static_cast<Shell::Impl*>(data), R"({"reason":"input"})");
      break;
    default:
      break;
  }
  return FALSE;
}

struct SurfaceDrop {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDrop>;

Surface image_surface(cairo_format_t format, int width, int height) {
  Surface s(cairo_image_surface_create(format, width, height));
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return s;
}

// The engine's RGBA rows (after the width and height words) as a cairo surface.
Surface surface_of(const std::string& raw) {
  if (raw.size() < 8) return nullptr;
  auto word = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(raw[at + i]);
    return v;
  };
  const std::uint32_t w = word(0), h = word(4);
  if (w == 0 || h == 0 || (raw.size() - 8) / 4 / w < h) return nullptr;
  Surface s = image_surface(CAIRO_FORMAT_RGB24, static_cast<int>(w), static_cast<int>(h));
  if (!s) return nullptr;
  cairo_surface_flush(s.get());
  unsigned char* out = cairo_image_surface_get_data(s.get());
  const int stride = cairo_image_surface_get_stride(s.get());
  const auto* in = reinterpret_cast<const unsigned char*>(raw.data() + 8);
  for (std::uint32_t y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(out + static_cast<std::size_t>(y) * stride);
    const unsigned char* px = in + static_cast<std::size_t>(y) * w * 4;
    for (std::uint32_t x = 0; x < w; ++x, px += 4)
      row[x] = (std::uint32_t{px[0]} << 16) | (std::uint32_t{px[1]} << 8) | px[2];
  }
  cairo_surface_mark_dirty(s.get());
  return s;
}

// The sheet's shadow as black of varying alpha (premultiplied), from kSheetShadowReach above and left of it.
Surface shadow_of(int width, int height) {
  const int side = 2 * kSheetShadowReach;
  Surface s = image_surface(CAIRO_FORMAT_ARGB32, width + side, height + side);
  if (!s) return nullptr;
  const SheetShadow shadow(width, height);
  cairo_surface_flush(s.get());
  unsigned char* out = cairo_image_surface_get_data(s.get());
  const int stride = cairo_image_surface_get_stride(s.get());
  for (int y = 0; y < height + side; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(out + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < width + side; ++x) {
      const double a = shadow.alpha(x - kSheetShadowReach, y - kSheetShadowReach);
      row[x] = static_cast<std::uint32_t>(std::lround(a * 255)) << 24;
    }
  }
  cairo_surface_mark_dirty(s.get());
  return s;
}

// Off the main thread: the page's bitmap scaled to the sheet's `width` x `height`, over its shadow and the column's
// background, as the page will show them. One picture, drawn on the window 1:1: scaling it there and laying the
// shadow over took the X server twice as long.
Surface composed_sheet(const std::string& raw, int width, int height, std::uint32_t background) {
  Surface bitmap = surface_of(raw);
  Surface shadow = bitmap ? shadow_of(width, height) : nullptr;
  Surface out = shadow
                    ? image_surface(CAIRO_FORMAT_RGB24, width + 2 * kSheetShadowReach, height + 2 * kSheetShadowReach)
                    : nullptr;
  if (!out) return nullptr;
  cairo_t* cr = cairo_create(out.get());
  set_rgb(cr, background);
  cairo_paint(cr);
  cairo_set_source_surface(cr, shadow.get(), 0, 0);
  cairo_paint(cr);
  cairo_translate(cr, kSheetShadowReach, kSheetShadowReach);
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_clip(cr);
  cairo_scale(cr, static_cast<double>(width) / cairo_image_surface_get_width(bitmap.get()),
              static_cast<double>(height) / cairo_image_surface_get_height(bitmap.get()));
  cairo_set_source_surface(cr, bitmap.get(), 0, 0);
  // The web view scales the page's bitmap by plain bilinear sampling; GOOD would average it down (another look
  // of the text).
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  return drawn ? std::move(out) : nullptr;
}

// The page's report and its frame are both in: the preview goes on the main loop's next turn, so that the
// frame being drawn now, with the page under the preview, is the one the window shows without it.
void hand_over_soon(LaunchPreview& p) {
  if (p.handover_deadline) g_source_remove(p.handover_deadline);
  p.handover_deadline = 0;
  if (!p.report || !p.impl) return;
  on_main(p.impl->preview, [](LaunchPreview& p) { launch_preview_end(*p.impl, *p.report); });
}

gboolean on_handover_deadline(gpointer data) {
  auto* p = static_cast<LaunchPreview*>(data);
  p->handover_deadline = 0;
  launch_mark("preview frame late");
  hand_over_soon(*p);
  return G_SOURCE_REMOVE;
}

gboolean on_view_draw(GtkWidget* view, cairo_t* cr, gpointer data) {
  auto* p = static_cast<LaunchPreview*>(data);
  if (p->report && !p->ended) hand_over_soon(*p);
  if (!p->covering || p->area) return FALSE;
  launch_mark("view draw held back");
  set_rgb(cr, p->column.background);
  cairo_paint(cr);
  (void)view;
  return TRUE;
}

// The web view is drawn again, without the preview over it.
void uncover(LaunchPreview& p) {
  if (!p.covering) return;
  p.covering = false;
  if (p.area) gtk_widget_destroy(p.area);
  p.area = nullptr;
  if (p.sheet) cairo_surface_destroy(p.sheet);
  p.sheet = nullptr;
  if (p.impl && p.impl->overlay) gtk_widget_queue_draw(p.impl->overlay);
}

gboolean on_backstop(gpointer data) {
  auto* p = static_cast<LaunchPreview*>(data);
  p->backstop = 0;
  if (p->impl) launch_preview_end(*p->impl, R"({"reason":"no answer from the page"})");
  return G_SOURCE_REMOVE;
}

void show(LaunchPreview& p, Surface sheet) {
  Shell::Impl& m = *p.impl;
  p.sheet = sheet.release();
  p.area = gtk_drawing_area_new();
  gtk_widget_set_can_focus(p.area, FALSE);
  g_signal_connect(p.area, "draw", G_CALLBACK(on_draw), &p);
  gtk_overlay_add_overlay(GTK_OVERLAY(m.overlay), p.area);
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(m.overlay), p.area, TRUE);
  gtk_widget_show(p.area);
  p.backstop = g_timeout_add_seconds(kBackstopSeconds, on_backstop, &p);
  launch_mark("preview shown");
}

// Main thread: the document's first page is known; its render is asked for at the width it will be shown.
// The web view's size (it fills the overlay), or the window's before the first allocation.
void view_size(const Shell::Impl& m, int& width, int& height) {
  width = height = 0;
  if (!m.overlay || !m.window) return;
  width = gtk_widget_get_allocated_width(m.overlay);
  height = gtk_widget_get_allocated_height(m.overlay);
  if (width <= 1 || height <= 1) gtk_window_get_size(GTK_WINDOW(m.window), &width, &height);
}

void render_first_page(PreviewPtr preview, const LaunchPage& page) {
  LaunchPreview& p = *preview;
  Shell::Impl& m = *p.impl;
  p.page = page;
  // The page's layout last time put its first page elsewhere (the two-page layout): no preview to jump from.
  int width = 0, height = 0;
  view_size(m, width, height);
  auto box = first_sheet_box(width, height, p.column, page.width_pt, page.height_pt);
  if (!p.column.fits || !box) return uncover(p);
  p.box = *box;
  p.x0 = static_cast<int>(std::lround(box->x));
  p.y0 = static_cast<int>(std::lround(box->y));
  p.width = static_cast<int>(std::lround(box->x + box->width)) - p.x0;
  p.height = static_cast<int>(std::lround(box->y + box->height)) - p.y0;
  const unsigned pixels = preview_bitmap_width(box->width * gtk_widget_get_scale_factor(m.window));
  nlohmann::json args{{"docId", page.doc_id}, {"index", 0}, {"width", pixels}};
  std::thread([preview, dispatcher = m.options.dispatcher, args = args.dump(), width = p.width, height = p.height,
               background = p.column.background] {
    host::Answer answer = dispatcher("render_page", args);
    launch_mark("preview rendered");
    Surface sheet =
        answer.kind == host::Answer::Kind::Raw ? composed_sheet(answer.body, width, height, background) : nullptr;
    on_main(preview, [sheet = std::move(sheet)](LaunchPreview& p) mutable {
      if (sheet && p.covering)
        show(p, std::move(sheet));
      else
        uncover(p);
    });
  }).detach();
}

}  // namespace

bool launch_preview_start(Shell::Impl& m, std::function<std::optional<LaunchPage>()> page) {
  if (m.preview || !m.overlay || !m.options.dispatcher || !page) return false;
  auto preview = std::make_shared<LaunchPreview>();
  preview->impl = &m;
  if (auto state = m.options.dirs.window_state_file()) {
    preview->place_file = state->parent_path() / ".launch-place.json";
    if (auto kept = load_column_place(*preview->place_file)) preview->column = *kept;
  }
  m.preview = preview;
  g_signal_connect(m.window, "event", G_CALLBACK(on_input), &m);
  g_signal_connect(m.overlay, "draw", G_CALLBACK(on_window_draw), preview.get());
  std::thread([preview, page = std::move(page)] {
    std::optional<LaunchPage> first = page();
    launch_mark("preview document ready");
    on_main(preview, [first, preview](LaunchPreview& p) {
      if (first)
        render_first_page(preview, *first);
      else
        uncover(p);
    });
  }).detach();
  return true;
}

void launch_preview_view_created(Shell::Impl& m) {
  if (!m.preview || !m.view) return;
  g_signal_connect(m.view, "event", G_CALLBACK(on_input), &m);
  g_signal_connect(m.view, "draw", G_CALLBACK(on_view_draw), m.preview.get());
}

void launch_preview_page_shown(Shell::Impl& m, std::string report) {
  if (!m.preview || m.preview->ended || m.preview->report) return;
  LaunchPreview& p = *m.preview;
  // Nothing covers the page: no frame to wait for.
  if (!p.area) return launch_preview_end(m, report);
  launch_mark("preview page shown");
  p.report = std::move(report);
  p.handover_deadline = g_timeout_add(kHandOverMs, on_handover_deadline, &p);
}

void launch_preview_end(Shell::Impl& m, std::string_view report) {
  if (!m.preview || m.preview->ended) return;
  LaunchPreview& p = *m.preview;
  p.ended = true;
  if (p.handover_deadline) g_source_remove(p.handover_deadline);
  p.handover_deadline = 0;
  if (p.backstop) g_source_remove(p.backstop);
  p.backstop = 0;
  int width = 0, height = 0;
  view_size(m, width, height);
  launch_mark(p.area ? "preview handed over" : "preview not shown",
              std::string(report) + " preview box " + std::to_string(p.box.x) + "," + std::to_string(p.box.y) + " " +
                  std::to_string(p.box.width) + "x" + std::to_string(p.box.height) + " view " + std::to_string(width) +
                  "x" + std::to_string(height));
  // What the page showed is the place of the next launch's preview.
  if (p.page && p.place_file) {
    auto place = column_place_of_report(report, width, height, p.page->width_pt, p.page->height_pt);
    if (place && column_place_json(*place) != column_place_json(p.column)) save_column_place(*p.place_file, *place);
  }
  uncover(p);
}

bool launch_preview_shown(const Shell::Impl& m) { return m.preview && m.preview->area; }

void launch_preview_detach(Shell::Impl& m) {
  if (!m.preview) return;
  launch_preview_end(m, R"({"reason":"the window is gone"})");
  m.preview->impl = nullptr;
}

}  // namespace quorvan::platform
