// The yardstick of the start and memory figures: a bare GTK window with one
// WebKit view, the size of the main window, loading one page. It trusts the
// local catalogue server's certificate for its host, as the program does.
//
//   bench_bare_browser URL CERTIFICATE_PEM
//
// Also the bench's screen watcher (it is the one bench program that talks to
// GTK): samples the root window and prints, once the screen has kept still
// for SETTLE_MS, the monotonic time in nanoseconds of the last change (the
// moment the final picture was painted), or "timeout".
//
//   bench_bare_browser --watch SETTLE_MS TIMEOUT_MS [PNG]
//
// With PNG the final picture is saved there.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace {

long long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::size_t HashOfScreen(GdkWindow* root, int width, int height) {
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, width, height);
  if (!shot) return 0;
  const guchar* pixels = gdk_pixbuf_read_pixels(shot);
  std::size_t bytes = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(shot)) * static_cast<std::size_t>(height);
  std::size_t hash = std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(pixels), bytes));
  g_object_unref(shot);
  return hash;
}

void SaveScreen(GdkWindow* root, int width, int height, const char* png) {
  if (GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, width, height)) {
    gdk_pixbuf_save(shot, png, "png", nullptr, nullptr);
    g_object_unref(shot);
  }
}

int Watch(long long settle_ms, long long timeout_ms, const char* png) {
  GdkWindow* root = gdk_get_default_root_window();
  int width = gdk_window_get_width(root), height = gdk_window_get_height(root);
  long long start = NowNs();
  std::size_t empty = HashOfScreen(root, width, height);
  std::size_t last = empty;
  long long last_change = 0;
  for (;;) {
    long long sampled = NowNs();
    std::size_t hash = HashOfScreen(root, width, height);
    if (hash != last) {
      last = hash;
      last_change = sampled;
    }
    long long now = NowNs();
    if (last_change && last != empty && now - last_change >= settle_ms * 1000000) break;
    if (now - start >= timeout_ms * 1000000) {
      std::printf("timeout\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (png) SaveScreen(root, width, height, png);
  std::printf("%lld\n", last_change);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--watch") == 0)
    return Watch(std::atoll(argv[2]), std::atoll(argv[3]), argc == 5 ? argv[4] : nullptr);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s URL CERTIFICATE_PEM | --watch SETTLE_MS TIMEOUT_MS [PNG]\n", argv[0]);
    return 2;
  }
  GError* error = nullptr;
  GTlsCertificate* certificate = g_tls_certificate_new_from_file(argv[2], &error);
  if (!certificate) {
    std::fprintf(stderr, "certificate: %s\n", error ? error->message : "unreadable");
    return 1;
  }
  WebKitWebContext* context = webkit_web_context_get_default();
  GUri* uri = g_uri_parse(argv[1], G_URI_FLAGS_NONE, nullptr);
  if (uri) {
    webkit_web_context_allow_tls_certificate_for_host(context, certificate, g_uri_get_host(uri));
    g_uri_unref(uri);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 720);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
