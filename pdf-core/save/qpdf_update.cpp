#include "pdf-core/save/qpdf_update.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>

#include <qpdf/QPDFObjectHandle.hh>
#include <zlib.h>

#include "pdf-core/save/qpdf_bytes.h"
#include "pdf-core/save/update_cipher.h"
#include "pdf-core/syntax/flate.h"
#include "pdf-core/syntax/raw_pdf.h"
#include "pdf-core/syntax/raw_xref.h"

namespace quorvan::core {
namespace {

using Handle = QPDFObjectHandle;

// Where the file's last cross-reference section starts, from its last startxref.
std::optional<std::uint64_t> last_cross_reference(std::string_view bytes) {
  const auto sx = raw::last_startxref(bytes);
  if (!sx || sx->offset >= bytes.size()) return std::nullopt;
  return sx->offset;
}

// The object as its update writes it; over an encrypted file, its strings and stream encrypted.
std::string object_text(Handle o, const UpdateCipher* cipher) {
  const QPDFObjGen og = o.getObjGen();
  const std::string head = std::to_string(og.getObj()) + " " + std::to_string(og.getGen()) + " obj\n";
  if (!o.isStream()) return head + (cipher ? cipher->unparsed(o, og) : o.unparseResolved()) + "\nendobj\n";
  auto raw = o.getRawStreamData();
  std::string data(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
  Handle dict = o.getDict().shallowCopy();
  if (!dict.hasKey("/Filter")) {
    if (auto packed = deflated(data)) {
      data = std::move(*packed);
      dict.replaceKey("/Filter", Handle::newName("/FlateDecode"));
    }
  }
  if (cipher) data = cipher->stream_data(data, dict, og);
  dict.replaceKey("/Length", Handle::newInteger(static_cast<long long>(data.size())));
  return head + (cipher ? cipher->unparsed(dict, og) : dict.unparse()) + "\nstream\n" + data + "\nendstream\nendobj\n";
}

// A cross-reference entry: type 1 (in place: offset, generation) or 2 (in an object stream: its number, index).
struct Entry {
  int type;
  std::uint64_t where;
  int at;
};

// Runs of consecutive object numbers: first number and count.
std::vector<std::pair<int, int>> runs_of(const std::map<int, Entry>& entries) {
  std::vector<std::pair<int, int>> out;
  for (const auto& [id, e] : entries) {
    if (!out.empty() && out.back().first + out.back().second == id) {
      ++out.back().second;
    } else {
      out.emplace_back(id, 1);
    }
  }
  return out;
}

// The trailer entries an update carries over: the catalog, the information dictionary, the file's ID and
// its encryption (none of them encrypted).
std::string carried_trailer(QPDF& q) {
  Handle trailer = q.getTrailer();
  std::string out;
  for (const char* key : {"/Root", "/Info", "/ID", "/Encrypt"}) {
    Handle v = trailer.getKey(key);
    if (!v.isNull()) out += std::string(key) + " " + v.unparse() + " ";
  }
  return out;
}

}  // namespace

std::optional<std::string> append_update(std::string_view bytes, QPDF& q, const std::vector<QPDFObjGen>& objects,
                                         bool pack) {
  std::optional<UpdateCipher> cipher;
  if (q.isEncrypted()) {
    cipher = UpdateCipher::of(q);
    if (!cipher) return std::nullopt;
  }
  const auto prev = last_cross_reference(bytes);
  if (!prev) return std::nullopt;
  const bool table = bytes.substr(*prev, 4) == "xref";
  // Object streams of an encrypted file are encrypted whole, their objects' strings not: kept loose here.
  pack = pack && !table && !cipher;
  std::string out(bytes);
  if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += '\n';

  std::map<int, Entry> entries;  // by object number
  std::vector<QPDFObjGen> sorted = objects;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::vector<Handle> loose;  // what goes into object streams
  for (const QPDFObjGen& og : sorted) {
    Handle o = q.getObject(og);
    if (o.isNull()) continue;
    if (pack && !o.isStream() && og.getGen() == 0) {
      loose.push_back(o);
      continue;
    }
    entries[og.getObj()] = {1, out.size(), og.getGen()};
    out += object_text(o, cipher ? &*cipher : nullptr);
  }
  Handle size_entry = q.getTrailer().getKey("/Size");
  int size = size_entry.isInteger() ? static_cast<int>(size_entry.getIntValue()) : 0;
  if (!entries.empty()) size = std::max(size, entries.rbegin()->first + 1);
  if (!loose.empty()) size = std::max(size, loose.back().getObjectID() + 1);

  constexpr std::size_t kPerStream = 200;
  for (std::size_t from = 0; from < loose.size(); from += kPerStream) {
    const int number = size++;
    std::string head, body;
    for (std::size_t i = from; i < std::min(loose.size(), from + kPerStream); ++i) {
      head += std::to_string(loose[i].getObjectID()) + " " + std::to_string(body.size()) + " ";
      body += loose[i].unparseResolved() + "\n";
      entries[loose[i].getObjectID()] = {2, static_cast<std::uint64_t>(number), static_cast<int>(i - from)};
    }
    std::string data = head + body;
    std::string filter;
    // zlib's default level: its best costs three times as long for a few per cent.
    if (auto packed = deflated(data, Z_DEFAULT_COMPRESSION)) {
      data = std::move(*packed);
      filter = "/Filter /FlateDecode ";
    }
    entries[number] = {1, out.size(), 0};
    out += std::to_string(number) + " 0 obj\n<< /Type /ObjStm /N " +
           std::to_string(std::min(loose.size(), from + kPerStream) - from) + " /First " + std::to_string(head.size()) +
           " " + filter + "/Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
  }

  if (table) {
    const std::uint64_t start = out.size();
    out += "xref\n";
    for (const auto& [first, count] : runs_of(entries)) {
      out += std::to_string(first) + " " + std::to_string(count) + "\n";
      for (int id = first; id < first + count; ++id) {
        char row[32];
        const Entry& e = entries.at(id);
        std::snprintf(row, sizeof row, "%010llu %05d n\r\n", static_cast<unsigned long long>(e.where), e.at);
        out += row;
      }
    }
    out += "trailer\n<< /Size " + std::to_string(size) + " " + carried_trailer(q) + "/Prev " + std::to_string(*prev) +
           " >>\nstartxref\n" + std::to_string(start) + "\n%%EOF\n";
    return out;
  }

  // A cross-reference stream, numbered after every object, lists itself too.
  const int self = size;
  const std::uint64_t start = out.size();
  entries[self] = {1, start, 0};
  int width = 1;
  while (width < 8 && (start >> (8 * width)) != 0) ++width;
  std::string rows, index;
  for (const auto& [first, count] : runs_of(entries)) {
    index += std::to_string(first) + " " + std::to_string(count) + " ";
    for (int id = first; id < first + count; ++id) {
      const Entry& e = entries.at(id);
      rows.push_back(static_cast<char>(e.type));
      for (int i = width - 1; i >= 0; --i) rows.push_back(static_cast<char>((e.where >> (8 * i)) & 0xff));
      rows.push_back(static_cast<char>((e.at >> 8) & 0xff));
      rows.push_back(static_cast<char>(e.at & 0xff));
    }
  }
  out += std::to_string(self) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(self + 1) + " /W [1 " +
         std::to_string(width) + " 2] /Index [" + index + "] " + carried_trailer(q) + "/Prev " + std::to_string(*prev) +
         " /Length " + std::to_string(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" +
         std::to_string(start) + "\n%%EOF\n";
  return out;
}

QPDFObjGen update_holder_of(const std::vector<Handle>& chain) {
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if (it->isIndirect()) return it->getObjGen();
  return chain.front().getObjGen();
}

namespace {

// Numbers set aside for what an update session makes: objects numbered from the section's first on, empty
// streams in a section appended to the bytes qpdf reads (and not to the file written), which NewObjects fills.
// Only plain files get them: an encrypted file's placeholders would be read as encrypted.
//
// `saved` with a section of `count` set-aside objects after it, the copies `loose` before them, and the first
// number set aside; none when the last section's trailer cannot be read or names /Encrypt.
std::optional<std::pair<std::string, int>> with_numbers_set_aside(std::string_view saved, int count,
                                                                  std::span<const LooseCopy> loose) {
  const auto xref = raw::read_raw_xref(saved);
  const auto sx = raw::last_startxref(saved);
  if (!xref || !sx || xref->hybrid_or_encrypted) return std::nullopt;
  std::uint64_t first = xref->size;
  if (!xref->rows.empty()) first = std::max<std::uint64_t>(first, xref->rows.back().first + 1ull);
  if (first == 0 || first > 8'000'000) return std::nullopt;
  std::string carried;
  for (std::string_view key : {"/Root", "/Info", "/ID"}) {
    if (auto v = raw::dict_value(xref->trailer, key)) carried += std::string(key) + " " + std::string(*v) + " ";
  }
  if (carried.find("/Root") == std::string::npos) return std::nullopt;
  std::string out(saved);
  if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += '\n';
  auto row = [&](std::size_t offset) {
    char text[32];
    std::snprintf(text, sizeof text, "%010llu 00000 n\r\n", static_cast<unsigned long long>(offset));
    return std::string(text);
  };
  std::string rows;
  for (const LooseCopy& c : loose) {
    if (c.number == 0 || c.number >= first) continue;
    rows += std::to_string(c.number) + " 1\n" + row(out.size());
    out += std::to_string(c.number) + " 0 obj\n" + c.text + "\nendobj\n";
  }
  rows += std::to_string(first) + " " + std::to_string(count) + "\n";
  for (int i = 0; i < count; ++i) {
    rows += row(out.size());
    out += std::to_string(first + i) + " 0 obj\n<< /Length 0 >>\nstream\n\nendstream\nendobj\n";
  }
  const std::size_t table = out.size();
  out += "xref\n" + rows;
  out += "trailer\n<< /Size " + std::to_string(first + count) + " " + carried + "/Prev " + std::to_string(sx->offset) +
         " >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
  return std::pair{std::move(out), static_cast<int>(first)};
}

// One session: every step of `steps` not in `skipped` over one reading of `saved`; the step qpdf failed in
// goes to `failed`.
std::optional<std::string> one_session(std::string_view saved, std::span<const UpdateStep> steps,
                                       const std::vector<bool>& skipped, const std::optional<std::string>& password,
                                       int set_aside_count, std::span<const LooseCopy> loose,
                                       std::optional<FailedStep>& failed) {
  auto aside = password ? std::nullopt : with_numbers_set_aside(saved, set_aside_count, loose);
  const std::string_view read = aside ? std::string_view(aside->first) : saved;
  QPDF q;
  read_qpdf(q, read, password);
  // A file qpdf had to reconstruct reads without the section; its objects are numbered by qpdf.
  const bool set_aside = aside && q.getXRefTable().count(QPDFObjGen(aside->second, 0)) != 0;
  NewObjects made = set_aside ? NewObjects(q, aside->second, aside->second + set_aside_count) : NewObjects(q);
  // Where qpdf numbers what it makes (after every object it knows); without set-aside numbers that is read
  // here, which reads every object.
  const int last = set_aside ? aside->second + set_aside_count - 1 : static_cast<int>(q.getObjectCount());
  std::vector<QPDFObjGen> changed;
  bool any = false;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (skipped[i]) continue;
    try {
      std::vector<QPDFObjGen> step_changed;
      if (!steps[i].change(q, made, step_changed)) continue;
      changed.insert(changed.end(), step_changed.begin(), step_changed.end());
      any = true;
    } catch (const std::exception& e) {
      failed = FailedStep{i, e.what()};
      return std::nullopt;
    }
  }
  if (!any) return std::nullopt;
  for (int n = made.first(); n < made.next(); ++n) changed.push_back(QPDFObjGen(n, 0));
  // What qpdf numbered itself follows `last` without a gap.
  for (int n = last + 1; !q.getObjectByID(n, 0).isNull(); ++n) changed.push_back(QPDFObjGen(n, 0));
  if (set_aside) q.getTrailer().replaceKey("/Size", Handle::newInteger(made.first()));
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  return append_update(saved, q, changed);
}

}  // namespace

std::optional<std::string> update_with_steps(std::string_view saved, std::span<const UpdateStep> steps,
                                             const std::optional<std::string>& password, PassWarnings* warnings,
                                             std::size_t new_objects, std::span<const LooseCopy> read_ahead) noexcept {
  // Past a million the placeholders would cost more than qpdf's own numbering.
  const int count = static_cast<int>(std::clamp<std::size_t>(new_objects, kSetAside, 1'000'000));
  return leaving_out_failed_steps(steps, warnings,
                                  [&](const std::vector<bool>& skipped, std::optional<FailedStep>& failed) {
                                    return one_session(saved, steps, skipped, password, count, read_ahead, failed);
                                  });
}

std::optional<std::string> update_with(std::string_view saved, const UpdateChange& change,
                                       const std::optional<std::string>& password, std::string_view step,
                                       PassWarnings* warnings) noexcept {
  const UpdateStep steps[] = {{step, change}};
  return update_with_steps(saved, steps, password, warnings);
}

}  // namespace quorvan::core
