# Sourced by the benchmarks: builds the minimal WebKitGTK 4.1 program (bench/minimal_webview.cpp) at "$1".
build_minimal_webview() {
  # shellcheck disable=SC2046
  g++ -std=c++20 -O2 -I. -o "$1" bench/minimal_webview.cpp $(pkg-config --cflags --libs webkit2gtk-4.1)
}
