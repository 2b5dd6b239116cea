/*
 * Keeps a copy in memory of what goes into the temporary file: new bytes join `written_` first,
 * the test hook may damage them there, and only then does the file get that part of `written_`.
 * write() does all of this at once, while hold() and write_held() split it before the file write.
 * flush() and commit() come last.
 */
#include "pdf-core/plan/output_file.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "pdf-core/plan/fault_hook.h"

namespace quorvan::plan {
namespace fs = std::filesystem;

namespace {

// Every failure here is one of writing the output.
core::CoreError write_error(std::string text) {
  core::CoreError e = core::CoreError::io(std::move(text));
  e.writing = true;
  return e;
}

core::Status io_status(base::IoResult<void> r) {
  if (!r) return core::fail(write_error(std::move(r.error())));
  return {};
}

}  // namespace

fs::path temporary_path_for(const fs::path& target) { return base::temporary_stem_for(target); }

core::Result<OutputFile> OutputFile::create(const fs::path& target) {
  if (fault_at("create")) return core::fail(core::CoreError::io_write_errno(EIO));
  auto file = base::SafeReplace::begin(target);
  if (!file) return core::fail(write_error(std::move(file.error())));
  return OutputFile(std::move(*file));
}

core::Status OutputFile::write(std::string_view bytes) {
  const std::size_t from = written_.size();
  written_.append(bytes);
  return write_from(from);
}

core::Status OutputFile::write(std::string&& bytes) {
  if (!written_.empty()) return write(std::string_view(bytes));
  written_ = std::move(bytes);
  return write_from(0);
}

// The damage is done in `written_`, so file and memory agree on it: with 10 bytes before and 10
// new ones, the byte at 10 + 10 / 2 = 15 goes.
core::Status OutputFile::damage_from(std::size_t from) {
  if (fault_at("write")) {
    written_.resize(from);
    return core::fail(core::CoreError::io_write_errno(ENOSPC));
  }
  // A write the system damaged without saying so: the block loses the byte in its middle.
  if (fault_at("lost byte") && written_.size() > from) written_.erase(from + (written_.size() - from) / 2, 1);
  return {};
}

core::Status OutputFile::write_from(std::size_t from) {
  if (auto st = damage_from(from); !st) return st;
  return io_status(file_.write(std::string_view(written_).substr(from)));
}

core::Status OutputFile::hold(std::string&& bytes) {
  held_from_ = written_.size();
  if (written_.empty())
    written_ = std::move(bytes);
  else
    written_.append(bytes);
  return damage_from(held_from_);
}

// Writes from `held_from_` to the end, so a write() between hold() and this call would put its
// bytes in the file twice.
core::Status OutputFile::write_held() { return io_status(file_.write(std::string_view(written_).substr(held_from_))); }

core::Status OutputFile::clear() {
  // ftruncate leaves the file position where it was; without the lseek the next write would start
  // there, with zeros before it.
  if (::ftruncate(file_.fd(), 0) != 0 || ::lseek(file_.fd(), 0, SEEK_SET) != 0) {
    return core::fail(core::CoreError::io_write_errno(errno));
  }
  written_.clear();
  return {};
}

core::Status OutputFile::rewrite(std::string_view bytes) {
  // `bytes` must not be a view of written(), which is emptied here before they are written.
  if (auto st = clear(); !st) return st;
  return write(bytes);
}

core::Status OutputFile::flush() {
  if (fault_at("flush")) return core::fail(core::CoreError::io_write_errno(EIO));
  return io_status(file_.flush());
}

core::Status OutputFile::commit() {
  if (fault_at("move")) {
    file_.discard();
    return core::fail(core::CoreError::io_write_errno(EACCES));
  }
  return io_status(file_.commit());
}

}  // namespace quorvan::plan
