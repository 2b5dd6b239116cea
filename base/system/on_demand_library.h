#pragma once
// A system library opened the first time a command needs it instead of at the program's start. Each library
// the program names at its link is loaded, with all it needs, before main: the picture decoders' (libheif and
// its codecs, GdkPixbuf, libtiff) and GIO's made up half of a start that opened no picture (some 20 libraries;
// a start of the headless runner took about twice as long with them). The library stays open for good.

#include <optional>

namespace quorvan::base {

class OnDemandLibrary {
 public:
  // Opens `soname` (local binding: its symbols reach no other library); loaded() is false when it cannot be.
  explicit OnDemandLibrary(const char* soname);
  bool loaded() const { return handle_ != nullptr; }
  // Sets `fn` to the function `name` of the library; false (and `fn` null) when there is none.
  template <class F>
  bool bind(F& fn, const char* name) const {
    fn = reinterpret_cast<F>(symbol(name));
    return fn != nullptr;
  }

 private:
  void* symbol(const char* name) const;
  void* handle_ = nullptr;
};

// The table of functions `bind(library, table)` fills from `soname`, bound the first time it is asked for;
// null when the library or one of the functions is missing. One table per kind of `bind`.
template <class Table, class Bind>
const Table* bound_table(const char* soname, Bind bind) {
  static const std::optional<Table> table = [&]() -> std::optional<Table> {
    const OnDemandLibrary lib(soname);
    Table t{};
    if (!bind(lib, t)) return std::nullopt;
    return t;
  }();
  return table ? &*table : nullptr;
}

}  // namespace quorvan::base
