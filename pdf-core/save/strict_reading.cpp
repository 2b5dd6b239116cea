#include "pdf-core/save/strict_reading.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

#include "base/system/worker_threads.h"
#include "base/text/text_format.h"
#include "pdf-core/syntax/raw_objects.h"
#include "pdf-core/syntax/raw_pdf.h"
#include "pdf-core/syntax/strict_syntax.h"
#include "pdf-core/syntax/strict_xref.h"
#include "pdf-core/pdf/syntax_chars.h"

namespace quorvan::core {
namespace {

std::optional<std::string_view> unknown_filter(std::string_view dict);

using base::fill;
using raw::Token;
using std::size_t;
using std::string_view;

constexpr std::uint32_t kEveryKind = kind_bit(ProblemKind::PageTree) * 2 - 1;

using References = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

std::string object_name(std::uint32_t n, std::uint32_t g) { return fill("object {} {}", n, g); }

// The number a token of digits gives; none for another token or one that overflows.
std::optional<std::uint64_t> token_number(string_view t) {
  std::uint64_t n = 0;
  if (t.empty() || !(t[0] >= '0' && t[0] <= '9')) return std::nullopt;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return n;
}

class Judge {
 public:
  Judge(string_view pdf, std::vector<const raw::RawObjects*> known) : pdf_(pdf), known_(std::move(known)) {}

  std::optional<StrictProblem> run() {
    if (read_frame_and_chain()) {
      values_.assign(objects_->count(), {});
      unjudged_.assign(objects_->count(), false);
      objects_at_offsets();
      objects_in_streams();
      trailer_and_pages();
    } else {
      kinds_ = kEveryKind;
    }
    if (first_) first_->kinds = kinds_;
    return std::move(first_);
  }

 private:
  void report(ProblemKind kind, std::string text) {
    if (!first_) first_ = StrictProblem{kind, std::move(text), 0};
    kinds_ |= kind_bit(kind);
  }
  // What was read of object `n`: its value whole (empty when it did not read), whether it went unjudged.
  string_view value_of(std::uint32_t n) const {
    const size_t slot = objects_->slot(n);
    return slot == raw::RawObjects::npos ? string_view() : values_[slot];
  }
  bool unjudged(std::uint32_t n) const {
    const size_t slot = objects_->slot(n);
    return slot != raw::RawObjects::npos && unjudged_[slot];
  }

  bool read_frame_and_chain();
  void objects_at_offsets();
  enum class Framing { Whole, Broken, Unknown };
  // The stream of object `n` `g` whose keyword ends at `q` in `room`; `q` then past "endstream".
  Framing stream_framing(string_view room, std::uint32_t n, std::uint32_t g, string_view dict, size_t& q);
  // A stream's /Length; none when it lies in an object stream that does not read, which is judged on its own.
  std::expected<std::optional<std::uint64_t>, std::string> stream_length(string_view dict);
  void objects_in_streams();
  bool object_stream_read_here(std::uint32_t n) const;
  struct Found {
    ProblemKind kind;
    std::string text;
  };
  // What a pass over objects in slot order found: its first problem, by slot, and every kind.
  struct Told {
    std::optional<std::pair<size_t, Found>> first;
    std::uint32_t kinds = 0;
    void add(size_t slot, Found f) {
      kinds |= kind_bit(f.kind);
      if (!first) first.emplace(slot, std::move(f));
    }
  };
  // The references just read, of object `n` `g` (none: of the trailer).
  void check_references(std::optional<std::pair<std::uint32_t, std::uint32_t>> holder);
  // The problems of `refs`, references read of `holder` (none: the trailer), after `out`.
  void reference_problems(const References& refs, std::optional<std::pair<std::uint32_t, std::uint32_t>> holder,
                          std::vector<Found>& out) const;
  // The object of slot `slot`, number `n`, the text at its index in a read object stream, parsed whole, its
  // problems after `out`; its value noted when it reads. `collect` gathers its references into `refs`. Reads
  // nothing else the judge changes.
  void judge_in_stream(size_t slot, std::uint32_t n, std::uint32_t container, string_view text, References& refs,
                       const strict::ReferenceSink& collect, std::vector<Found>& out);
  void trailer_and_pages();
  void page_tree(std::uint32_t root);
  string_view resolved(string_view value) const;

  string_view pdf_;
  std::vector<const raw::RawObjects*> known_;
  std::optional<StrictProblem> first_;
  std::uint32_t kinds_ = 0;
  std::optional<raw::RawObjects> objects_;
  // By slot (raw_objects.h): each object's value as read whole, empty when it did not read; the objects of
  // object streams not read here (encrypted, another kind).
  std::vector<string_view> values_;
  std::vector<bool> unjudged_;
  References refs_;  // the references of the object being read
  strict::ReferenceSink collect_ = [this](std::uint32_t n, std::uint32_t g) { refs_.emplace_back(n, g); };
};

bool Judge::read_frame_and_chain() {
  if (!pdf_.starts_with("%PDF-")) report(ProblemKind::Frame, "the file does not start with %PDF-");
  const size_t eof = pdf_.rfind("%%EOF");
  if (eof == string_view::npos) {
    report(ProblemKind::Frame, "no %%EOF: the file ends early");
    return false;
  }
  for (size_t p = eof + 5; p < pdf_.size(); ++p) {
    if (!pdf::is_pdf_space(pdf_[p])) {
      report(ProblemKind::Frame, fill("{} bytes follow the last %%EOF", pdf_.size() - eof - 5));
      break;
    }
  }
  const auto last = raw::last_startxref(pdf_, eof);
  const size_t sx = last ? last->keyword : string_view::npos;
  std::optional<std::uint64_t> offset;
  size_t p = eof;
  if (last) {
    p = last->end;
    offset = last->offset;
    while (p < eof && pdf::is_pdf_space(pdf_[p])) ++p;
  }
  if (!offset || p != eof) {
    report(ProblemKind::Frame, "no startxref with one offset before the last %%EOF");
    return false;
  }
  auto chain = strict::read_chain(pdf_, *offset, sx);
  if (!chain) {
    report(ProblemKind::CrossReference, std::move(chain.error()));
    return false;
  }
  objects_.emplace(pdf_, std::move(*chain));
  objects_->inflate_like(std::move(known_));
  return true;
}

void Judge::objects_at_offsets() {
  // Each object is read within the room up to the next one: a string left open or a hex string without its
  // end then costs a scan of that room, not of the rest of the file.
  std::vector<std::uint64_t> starts;
  for (const auto& [n, r] : objects_->xref().rows)
    if (r.type == 1) starts.push_back(r.field2);
  std::sort(starts.begin(), starts.end());
  for (size_t slot = 0; slot < objects_->count(); ++slot) {
    const std::uint32_t n = objects_->number(slot);
    const raw::XrefRow& r = objects_->row(slot);
    if (r.type != 1) continue;
    const auto name = [&] { return object_name(n, r.field3); };
    if (n == 0) {
      report(ProblemKind::ObjectPlace, "object 0 is marked in use");
      continue;
    }
    if (r.field2 >= pdf_.size()) {
      report(ProblemKind::ObjectPlace, fill("the row of {} points past the end of the file", name()));
      continue;
    }
    const auto next = std::upper_bound(starts.begin(), starts.end(), r.field2);
    const string_view room = pdf_.substr(0, next == starts.end() ? pdf_.size() : static_cast<size_t>(*next));
    size_t p = static_cast<size_t>(r.field2);
    string_view number, generation;
    const bool digit_there = room[p] >= '0' && room[p] <= '9';
    const bool head = digit_there && raw::next_token(room, p, number) == Token::Integer &&
                      raw::next_token(room, p, generation) == Token::Integer;
    const auto obj = head ? strict::keyword_end(room, p, "obj") : std::nullopt;
    if (!obj) {
      report(ProblemKind::ObjectPlace, fill("the row of {} points at no \"n g obj\" (offset {})", name(), r.field2));
      continue;
    }
    if (token_number(number) != n || token_number(generation) != r.field3) {
      report(ProblemKind::ObjectPlace, fill("the row of {} points at object {} {}", name(), number, generation));
      continue;
    }
    refs_.clear();
    const size_t value_at = raw::skip_space(room, *obj);
    auto end = strict::value_end(room, value_at, collect_);
    if (!end) {
      report(ProblemKind::Syntax, fill("{}: {}", name(), end.error()));
      continue;
    }
    const string_view value = room.substr(value_at, *end - value_at);
    size_t q = *end;
    const auto stream = strict::keyword_end(room, q, "stream");
    // A cross-reference stream's trailer entries speak for its own section: only the newest one's count.
    if (!stream || raw::dict_value(value, "/Type") != "/XRef") check_references(std::pair(n, r.field3));
    if (stream) {
      q = *stream;
      const Framing framing = stream_framing(room, n, r.field3, value, q);
      if (framing == Framing::Broken) continue;
      if (framing == Framing::Unknown) {
        values_[slot] = value;
        continue;
      }
    }
    if (!strict::keyword_end(room, q, "endobj")) {
      report(ProblemKind::Syntax, fill("{}: no endobj after its value", name()));
      continue;
    }
    values_[slot] = value;
  }
}

Judge::Framing Judge::stream_framing(string_view room, std::uint32_t n, std::uint32_t g, string_view dict, size_t& q) {
  const auto name = [&] { return object_name(n, g); };
  if (!dict.starts_with("<<")) {
    report(ProblemKind::Syntax, fill("{}: a stream without a dictionary", name()));
    return Framing::Broken;
  }
  if (room.substr(q).starts_with("\r\n")) {
    q += 2;
  } else if (room.substr(q).starts_with("\n")) {
    q += 1;
  } else {
    report(ProblemKind::Stream, fill("{}: \"stream\" is not followed by an end of line", name()));
    return Framing::Broken;
  }
  auto length = stream_length(dict);
  if (!length) {
    report(ProblemKind::Stream, fill("{}: {}", name(), length.error()));
    return Framing::Broken;
  }
  if (!*length) return Framing::Unknown;
  const std::uint64_t bytes = **length;
  if (bytes > room.size() - q) {
    report(ProblemKind::Stream, fill("{}: /Length {} runs past the next object or the end of the file", name(), bytes));
    return Framing::Broken;
  }
  size_t e = q + static_cast<size_t>(bytes);
  while (e < room.size() && pdf::is_pdf_space(room[e])) ++e;
  if (!room.substr(e).starts_with("endstream")) {
    report(ProblemKind::Stream, fill("{}: /Length {} does not end at endstream", name(), bytes));
    return Framing::Broken;
  }
  q = e + 9;
  return Framing::Whole;
}

std::expected<std::optional<std::uint64_t>, std::string> Judge::stream_length(string_view dict) {
  auto v = raw::dict_value(dict, "/Length");
  if (!v) return std::unexpected(std::string("the stream has no /Length"));
  if (auto ref = raw::reference_in(*v)) {
    const raw::XrefRow* row = objects_->row_of(*ref);
    auto o = row ? objects_->object(*ref, true) : std::nullopt;
    const bool in_stream = row && row->type == 2;
    if (!o && in_stream && !objects_->stream(static_cast<std::uint32_t>(row->field2))) return std::nullopt;
    if (!o) return std::unexpected(fill("its /Length {} is no object that reads", *v));
    v = o->value;
  }
  size_t p = 0;
  auto n = raw::number_at<std::uint64_t>(*v, p);
  if (!n || p != v->size()) return std::unexpected(fill("its /Length {} is no count of bytes", *v));
  return std::optional<std::uint64_t>(*n);
}

void Judge::objects_in_streams() {
  // The object streams are read here, one at a time as RawObjects reads them; the objects in them are then
  // parsed on a few threads, each over a run of slots, and what they find told in the order of the slots.
  struct InStream {
    size_t slot;
    std::uint32_t container;
    string_view text;
  };
  std::vector<InStream> todo;
  Told before;  // found before the parse
  for (size_t slot = 0; slot < objects_->count(); ++slot) {
    const std::uint32_t n = objects_->number(slot);
    const raw::XrefRow& r = objects_->row(slot);
    if (r.type != 2) continue;
    const auto name = [&] { return object_name(n, 0); };
    const auto problem = [&](ProblemKind kind, std::string text) { before.add(slot, {kind, std::move(text)}); };
    const raw::XrefRow* holder =
        r.field2 <= raw::kMaxObjects ? objects_->row_of(static_cast<std::uint32_t>(r.field2)) : nullptr;
    if (!holder || holder->type != 1) {
      problem(ProblemKind::ObjectPlace,
              fill("{} is in object stream {}, which is no object at an offset", name(), r.field2));
      continue;
    }
    const auto container = static_cast<std::uint32_t>(r.field2);
    const raw::ObjectStream* s = objects_->stream(container);
    if (!s) {
      if (object_stream_read_here(container)) {
        problem(ProblemKind::ObjectPlace, fill("the object stream {} of {} does not read", container, name()));
      } else if (const auto filter = unknown_filter(value_of(container))) {
        problem(ProblemKind::Stream, fill("the object stream {} of {} names the filter {}, which no reader decodes",
                                          container, name(), *filter));
      } else {
        unjudged_[slot] = true;
      }
      continue;
    }
    if (r.field3 >= s->entries.size() || s->entries[r.field3].first != n) {
      problem(ProblemKind::ObjectPlace, fill("{} is not at index {} of object stream {}", name(), r.field3, container));
      continue;
    }
    todo.push_back({slot, container, s->text(r.field3)});
  }
  // Threads pay off only for many objects; each takes a run of slots, in their order.
  constexpr size_t kMaxWorkers = 4, kPerWorker = 4096;
  const size_t workers = std::clamp<size_t>(todo.size() / kPerWorker, 1, kMaxWorkers);
  std::vector<Told> parsed(workers);
  auto parse_run = [&](size_t w) {
    const size_t from = todo.size() * w / workers, to = todo.size() * (w + 1) / workers;
    std::vector<Found> one;
    References refs;
    const strict::ReferenceSink collect = [&refs](std::uint32_t n, std::uint32_t g) { refs.emplace_back(n, g); };
    for (size_t i = from; i < to; ++i) {
      const InStream& t = todo[i];
      one.clear();
      judge_in_stream(t.slot, objects_->number(t.slot), t.container, t.text, refs, collect, one);
      for (Found& f : one) parsed[w].add(t.slot, std::move(f));
    }
  };
  base::run_on_workers(workers, parse_run);
  // A slot's problems come from one pass alone: the first of them all is the one of the lowest slot.
  parsed.push_back(std::move(before));
  Told* lowest = nullptr;
  for (Told& t : parsed) {
    kinds_ |= t.kinds;
    if (t.first && (!lowest || t.first->first < lowest->first->first)) lowest = &t;
  }
  if (lowest) report(lowest->first->second.kind, std::move(lowest->first->second.text));
}

void Judge::judge_in_stream(size_t slot, std::uint32_t n, std::uint32_t container, string_view text, References& refs,
                            const strict::ReferenceSink& collect, std::vector<Found>& out) {
  const auto name = [&] { return object_name(n, 0); };
  refs.clear();
  const size_t value_at = raw::skip_space(text, 0);
  auto end = strict::value_end(text, value_at, collect);
  if (!end) {
    out.push_back({ProblemKind::Syntax, fill("{} in object stream {}: {}", name(), container, end.error())});
    return;
  }
  if (raw::skip_space(text, *end) != text.size()) {
    out.push_back({ProblemKind::Syntax, fill("{} in object stream {}: more follows its value", name(), container)});
    return;
  }
  reference_problems(refs, std::pair(n, 0u), out);
  values_[slot] = text.substr(value_at, *end - value_at);
}

// Whether the object stream `n`, which did not read, is of the kind raw_objects.h reads: one of another kind
// (another filter, /Extends) or one encrypted is left unjudged.
// The first name in the /Filter of the stream dictionary `dict` that is no filter of the format; none when every
// one is (or there is none).
std::optional<string_view> unknown_filter(string_view dict) {
  constexpr string_view kFilters[] = {"/ASCIIHexDecode",
                                      "/ASCII85Decode",
                                      "/LZWDecode",
                                      "/FlateDecode",
                                      "/RunLengthDecode",
                                      "/CCITTFaxDecode",
                                      "/JBIG2Decode",
                                      "/DCTDecode",
                                      "/JPXDecode",
                                      "/Crypt",
                                      "/AHx",
                                      "/A85",
                                      "/LZW",
                                      "/Fl",
                                      "/RL",
                                      "/CCF",
                                      "/DCT"};
  const auto filter = raw::dict_value(dict, "/Filter");
  if (!filter) return std::nullopt;
  string_view rest = *filter;
  for (size_t p = rest.find('/'); p != string_view::npos; p = rest.find('/', p + 1)) {
    size_t e = p + 1;
    while (e < rest.size() && !pdf::is_pdf_space(rest[e]) && rest[e] != '/' && rest[e] != ']' && rest[e] != '[') ++e;
    const string_view name = rest.substr(p, e - p);
    if (std::find(std::begin(kFilters), std::end(kFilters), name) == std::end(kFilters)) return name;
  }
  return std::nullopt;
}

bool Judge::object_stream_read_here(std::uint32_t n) const {
  if (objects_->xref().hybrid_or_encrypted && raw::dict_value(objects_->xref().trailer, "/Encrypt")) return false;
  const string_view dict = value_of(n);
  if (dict.empty()) return false;  // its own fault is told already
  // Flate-compressed or stored as it is, as raw_objects.h reads them.
  const auto filter = raw::dict_value(dict, "/Filter");
  return (!filter || filter == "/FlateDecode" || filter == "[/FlateDecode]") && !raw::dict_value(dict, "/Extends") &&
         !raw::dict_value(dict, "/DecodeParms");
}

void Judge::check_references(std::optional<std::pair<std::uint32_t, std::uint32_t>> holder) {
  std::vector<Found> found;
  reference_problems(refs_, holder, found);
  for (Found& f : found) report(f.kind, std::move(f.text));
}

void Judge::reference_problems(const References& refs, std::optional<std::pair<std::uint32_t, std::uint32_t>> holder,
                               std::vector<Found>& out) const {
  const auto name = [&] { return holder ? object_name(holder->first, holder->second) : std::string("the trailer"); };
  for (const auto& [n, g] : refs) {
    if (objects_->missing(n)) {
      const bool listed = n < objects_->xref().size;
      out.push_back({ProblemKind::Reference,
                     fill("{} refers to {} {} R, which is {}", name(), n, g, listed ? "free" : "absent")});
      continue;
    }
    const raw::XrefRow& r = *objects_->row_of(n);
    const std::uint32_t stored = r.type == 2 ? 0 : r.field3;
    if (g != stored) {
      out.push_back(
          {ProblemKind::Reference, fill("{} refers to {} {} R, stored as generation {}", name(), n, g, stored)});
    }
  }
}

void Judge::trailer_and_pages() {
  const string_view trailer = objects_->xref().trailer;
  refs_.clear();
  if (strict::value_end(trailer, 0, collect_)) check_references(std::nullopt);
  const auto root_value = raw::dict_value(trailer, "/Root");
  const auto root = root_value ? raw::reference_in(*root_value) : std::nullopt;
  if (!root) {
    report(ProblemKind::PageTree, "the trailer has no /Root reference");
    return;
  }
  page_tree(*root);
}

string_view Judge::resolved(string_view value) const {
  if (auto n = raw::reference_in(value)) return value_of(*n);
  return value;
}

void Judge::page_tree(std::uint32_t root) {
  if (unjudged(root)) return;
  const string_view catalog = value_of(root);
  if (!catalog.starts_with("<<") || raw::dict_value(catalog, "/Type") != "/Catalog") {
    report(ProblemKind::PageTree, fill("the /Root object {} is no catalog that reads", root));
    return;
  }
  const auto pages_value = raw::dict_value(catalog, "/Pages");
  const auto pages = pages_value ? raw::reference_in(*pages_value) : std::nullopt;
  if (!pages) {
    report(ProblemKind::PageTree, "the catalog has no /Pages reference");
    return;
  }
  struct Node {
    std::uint32_t number;
    std::vector<string_view> kids;
    std::uint64_t count;
    std::size_t next = 0;
    std::uint64_t leaves = 0;
  };
  std::vector<Node> path;
  std::vector<bool> seen(values_.size(), false);  // by slot
  // The node `n` entered below `parent` (none for the root): false when the walk cannot go on.
  auto enter = [&](std::uint32_t n, std::optional<std::uint32_t> parent) -> bool {
    if (unjudged(n)) return false;
    const size_t slot = objects_->slot(n);
    if (slot == raw::RawObjects::npos || values_[slot].empty()) {
      report(ProblemKind::PageTree, fill("the page tree's object {} does not read", n));
      return false;
    }
    if (seen[slot]) {
      report(ProblemKind::PageTree, fill("the page tree comes back to object {}", n));
      return false;
    }
    seen[slot] = true;
    const string_view node = values_[slot];
    const auto type = raw::dict_value(node, "/Type");
    const bool leaf = type == "/Page" && parent;
    if (!leaf && type != "/Pages") {
      report(ProblemKind::PageTree, fill("the page tree's object {} is neither /Pages nor /Page", n));
      return false;
    }
    const auto up = raw::dict_value(node, "/Parent");
    if ((up ? raw::reference_in(*up) : std::nullopt) != parent) {
      report(ProblemKind::PageTree, fill("the /Parent of page tree object {} is not the node above it", n));
    }
    if (leaf) {
      ++path.back().leaves;
      return true;
    }
    const auto kids_value = raw::dict_value(node, "/Kids");
    auto kids = kids_value ? raw::array_items(resolved(*kids_value)) : std::nullopt;
    const auto count_value = raw::dict_value(node, "/Count");
    const auto count = count_value ? token_number(resolved(*count_value)) : std::nullopt;
    if (!kids || !count) {
      report(ProblemKind::PageTree, fill("the page tree node {} lacks a /Kids array or a /Count", n));
      return false;
    }
    path.push_back(Node{n, std::move(*kids), *count});
    return true;
  };
  if (!enter(*pages, std::nullopt)) return;
  while (!path.empty()) {
    Node& node = path.back();
    if (node.next == node.kids.size()) {
      if (node.count != node.leaves) {
        report(ProblemKind::PageTree,
               fill("the page tree node {} counts {} pages and holds {}", node.number, node.count, node.leaves));
      }
      const std::uint64_t leaves = node.leaves;
      path.pop_back();
      if (!path.empty()) path.back().leaves += leaves;
      continue;
    }
    const auto kid = raw::reference_in(node.kids[node.next++]);
    if (!kid) {
      report(ProblemKind::PageTree, fill("a /Kids entry of page tree node {} is no reference", node.number));
      return;
    }
    if (!enter(*kid, node.number)) return;
  }
}

}  // namespace

std::optional<StrictProblem> strict_check(string_view pdf, std::vector<const raw::RawObjects*> known) {
  return Judge(pdf, std::move(known)).run();
}

}  // namespace quorvan::core
