// A loopback update feed for the window's update cycle: serves the files of one folder over plain
// HTTP on 127.0.0.1, in slow chunks so the download shows in the bar. "/cut/<name>" announces the
// whole file but breaks off halfway. Writes its port to the file named second, then serves until
// killed.
//   feed_server <folder> <port-file>

#include <gio/gio.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Set once in main before the service starts and only read afterwards, so the worker threads share
// it without a lock.
std::filesystem::path g_root;

void send_text(GOutputStream* out, const std::string& text) {
  g_output_stream_write_all(out, text.data(), text.size(), nullptr, nullptr, nullptr);
}

// Handler of the "run" signal. The threaded service calls it on a worker thread of its own, so the
// blocking reads and the pauses below hold up one connection and not the main loop.
gboolean serve(GThreadedSocketService*, GSocketConnection* connection, GObject*, gpointer) {
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  GDataInputStream* lines = g_data_input_stream_new(in);
  // Releasing the line reader closes it, and by default that would close the connection's input
  // with it. The connection has to outlive the reader, because the answer is still to be written.
  g_filter_input_stream_set_close_base_stream(G_FILTER_INPUT_STREAM(lines), FALSE);
  gchar* request = g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr);
  // The headers are read and dropped up to the blank line. The reader splits at "\n" by default,
  // so a blank line sent as "\r\n" arrives as a lone "\r", hence the second test.
  for (gchar* h = nullptr; (h = g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr)) != nullptr;) {
    bool end = h[0] == '\0' || (h[0] == '\r' && h[1] == '\0');
    g_free(h);
    if (end) break;
  }
  std::string path;
  if (request) {
    std::istringstream words(request);
    std::string method;
    words >> method >> path;
  }
  g_free(request);
  g_object_unref(lines);

  bool cut = path.starts_with("/cut/");
  // "/cut/pkg" and "/pkg" both give "pkg".
  std::string name = path.substr(cut ? 5 : 1);
  std::filesystem::path file = g_root / name;
  std::ifstream f(file, std::ios::binary);
  if (name.empty() || name.find('/') != std::string::npos || name.starts_with(".") || !f) {
    send_text(out, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return TRUE;
  }
  std::string body((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  send_text(out, "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n");
  // The header above has already promised the full size. For a cut body of 4119 bytes, 2059 are
  // sent before the connection closes, so the client sees a short download.
  std::size_t stop = cut ? body.size() / 2 : body.size();
  constexpr std::size_t kChunk = 512 * 1024;
  // A body of 2 MiB goes out as four chunks with 20 ms after each, about 80 ms in all. A failed
  // write, such as a client that has gone, ends the loop.
  for (std::size_t at = 0; at < stop; at += kChunk) {
    std::size_t n = std::min(kChunk, stop - at);
    if (!g_output_stream_write_all(out, body.data() + at, n, nullptr, nullptr, nullptr)) break;
    if (!name.ends_with(".json")) g_usleep(20 * 1000);
  }
  g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: feed_server <folder> <port-file>\n");
    return 2;
  }
  g_root = argv[1];
  GSocketService* service = g_threaded_socket_service_new(4);
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  // Port 0 lets the system pick a free one; the real port is read back from `bound`.
  GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
  GSocketAddress* bound = nullptr;
  GError* err = nullptr;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP,
                                     nullptr, &bound, &err)) {
    std::fprintf(stderr, "feed_server: %s\n", err->message);
    return 1;
  }
  // The socket is already listening here, so a client that reads the port at once waits in the
  // queue until the service starts.
  std::ofstream(argv[2]) << g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound)) << "\n";
  g_signal_connect(service, "run", G_CALLBACK(serve), nullptr);
  g_socket_service_start(service);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
}
