// The headless runner as a separate process: JSON lines in, one answer line per request out.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/kit/testkit.h"

namespace {

using nlohmann::json;

// `env` (NAME=VALUE words) is set for the runner alone.
std::vector<json> run_runner(const std::string& input, const std::string& extra_args = "",
                             const std::string& env = "") {
  // The requests travel through a file and a shell redirection, so the runner meets the end of its
  // input right after the last line.
  quorvan::testkit::TempDir dir;
  const auto in = dir / "in.jsonl";
  quorvan::testkit::write_file(in, input);
  // The shell splits this line: `env` must stand before the program to count as variable
  // assignments, and neither it nor `extra_args` is quoted here, so a caller quotes a path itself.
  auto r = quorvan::testkit::run_tool(env + " " + std::string(QUORVAN_RUNNER) + " " + extra_args + " < " +
                                      quorvan::testkit::quote(in));
  EXPECT_EQ(r.exit_code, 0);
  std::vector<json> out;
  std::istringstream lines(r.out);
  // `json::parse` throws on a line that isn't JSON, an empty one included, so stray output from
  // the runner fails the test here.
  for (std::string line; std::getline(lines, line);) out.push_back(json::parse(line));
  return out;
}

// Collects 6 bits per character and emits a byte once 8 are there. For "TQ==": T is 19 and Q is
// 16, so `acc` is 19 * 64 + 16 = 1232 with 12 bits; 1232 >> 4 is 77, "M", and the 4 bits left over
// are dropped.
std::string base64_decode(const std::string& s) {
  auto v = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
  };
  std::string out;
  unsigned acc = 0;
  int bits = 0;
  for (char c : s) {
    const int d = v(c);
    // Stops at padding and at any other character outside the alphabet without reporting it;
    // callers check the decoded size to notice a text cut short.
    if (d < 0) break;
    // Bits already emitted stay in `acc` and move up until they fall off the top, which is well
    // defined for an unsigned type; the mask with 0xFF keeps them out of the output.
    acc = (acc << 6) | static_cast<unsigned>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

TEST(Runner, AnswersEachLineInItsOwnForm) {
  quorvan::testkit::use_dev_pdfium();
  quorvan::testkit::TempDir dir;
  const auto pending = dir / "named.pdf";
  quorvan::testkit::write_file(pending, quorvan::testkit::tiny_pdf({quorvan::testkit::TinyPage{}}));
  // Eight requests and one blank line: the blank one gets no answer, so the answers after it stand
  // one place earlier than their input lines. The order matters, since later requests use document
  // 1, opened by the first.
  const std::string input = R"({"cmd":"open_blank","args":{"width":200,"height":100}})"
                            "\n"
                            R"({"cmd":"render_page","args":{"docId":1,"index":0,"width":4}})"
                            "\n"
                            "\n"
                            R"({"cmd":"close_document","args":{"docId":"1"}})"
                            "\n"
                            R"({"cmd":"close_document","args":{"docId":7}})"
                            "\n"
                            R"({"cmd":"render_page","args":{"docId":1,"index":5,"width":4}})"
                            "\n"
                            R"({"cmd":"nope"})"
                            "\n"
                            "not json\n"
                            R"({"cmd":"take_pending_files"})"
                            "\n";
  // The file is named on the command line and is handed out by `take_pending_files` at the end;
  // the blank document still gets id 1.
  const auto out = run_runner(input, quorvan::testkit::quote(pending));
  ASSERT_EQ(out.size(), 8u);
  EXPECT_EQ(out[0]["ok"]["docId"], 1);
  EXPECT_EQ(out[0]["ok"]["info"]["pages"][0]["widthPt"], 200.0);

  const std::string bitmap = base64_decode(out[1]["raw"]);
  // A page of 200 by 100 drawn 4 wide is 2 high: 8 header bytes and 4 * 2 pixels of 4 bytes, 40 in
  // all.
  ASSERT_EQ(bitmap.size(), 8u + 4 * 2 * 4);
  // The length 8 is spelled out because the header holds zero bytes, at which a plain C string
  // would end.
  EXPECT_EQ(bitmap.substr(0, 8), std::string("\x04\0\0\0\x02\0\0\0", 8));
  EXPECT_EQ(bitmap.substr(8, 4), "\xff\xff\xff\xff");

  // A refused close leaves document 1 open, which the render of page 5 below confirms: it
  // complains about the page, not the document.
  EXPECT_EQ(out[2],
            (json{{"refusal",
                   "invalid args `docId` for command `close_document`: invalid type: string \"1\", expected u32"}}));
  // Closing an id that isn't open is an ordinary answer, `false`, and not an error.
  EXPECT_EQ(out[3], (json{{"ok", false}}));
  EXPECT_EQ(out[4],
            (json{{"error", {{"code", "no_such_page"}, {"message", "страница 5 не существует (в документе 1)"}}}}));
  EXPECT_EQ(out[5], (json{{"refusal", "Command nope not found"}}));
  // The wording for a line that isn't JSON is left open; what counts is that it is refused and
  // that the next request is still answered.
  EXPECT_TRUE(out[6]["refusal"].is_string());
  EXPECT_EQ(out[7], (json{{"ok", {pending.string()}}}));
}

// A bitmap line is base64 written without the string writer: every length of its last group, and megabytes.
TEST(Runner, WritesBitmapsAsWholeBase64) {
  quorvan::testkit::use_dev_pdfium();
  struct Case {
    int width, height;
  };
  // 8 header bytes and 4 per pixel: 12 (no padding), 80 ("="), 40 ("=="), 2 000 008 bytes.
  const std::vector<Case> cases = {{1, 1}, {6, 3}, {4, 2}, {1000, 500}};
  std::string input = R"({"cmd":"open_blank","args":{"width":200,"height":100}})"
                      "\n";
  for (const auto& c : cases)
    input += R"({"cmd":"render_region","args":{"docId":1,"index":0,"fullWidth":)" + std::to_string(c.width) +
             R"(,"x":0,"y":0,"width":)" + std::to_string(c.width) + R"(,"height":)" + std::to_string(c.height) + "}}\n";
  const auto out = run_runner(input);
  ASSERT_EQ(out.size(), cases.size() + 1);
  // Answer 0 belongs to `open_blank`, so case `i` is answered at `i + 1`.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto [width, height] = cases[i];
    const std::size_t bytes = 8 + 4 * static_cast<std::size_t>(width) * height;
    const std::string text = out[i + 1]["raw"];
    // Base64 turns each started group of 3 bytes into 4 characters: 80 bytes make 27 groups and
    // 108 characters.
    ASSERT_EQ(text.size(), (bytes + 2) / 3 * 4) << width << "x" << height;
    // The distance from the last character that isn't "=" to the end is 1 plus the padding: 80 % 3
    // is 2, giving one "=" and a distance of 2; 12 % 3 is 0, giving none and 1.
    EXPECT_EQ(text.size() - text.find_last_not_of('='), 1 + (3 - bytes % 3) % 3) << width << "x" << height;
    const std::string bitmap = base64_decode(text);
    ASSERT_EQ(bitmap.size(), bytes);
    // Reads four bytes, lowest first, starting from the highest; without the cast to unsigned char
    // a byte above 0x7F could be sign-extended and spoil the bits above it.
    const auto le32 = [&](std::size_t at) {
      unsigned v = 0;
      for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(bitmap[at + k]);
      return static_cast<int>(v);
    };
    EXPECT_EQ(le32(0), width);
    EXPECT_EQ(le32(4), height);
    // A blank page is opaque white, so no byte after the header may differ from 0xFF; one search
    // covers the two megabytes of the largest case.
    EXPECT_EQ(bitmap.find_first_not_of('\xff', 8), std::string::npos) << width << "x" << height;
  }
}

// With --raw-bytes a render answers {"raw":N} and its N bytes as they are; the lines around it stay lines.
TEST(Runner, WritesBitmapsAsBytesWhenAsked) {
  quorvan::testkit::use_dev_pdfium();
  struct Case {
    int width, height;
  };
  // A width of 10 puts a newline into the header: a reader that looked for lines inside the bytes would break.
  const std::vector<Case> cases = {{1, 1}, {10, 2}, {1000, 500}};
  std::string input = R"({"cmd":"open_blank","args":{"width":200,"height":100}})"
                      "\n";
  for (const auto& c : cases)
    input += R"({"cmd":"render_region","args":{"docId":1,"index":0,"fullWidth":)" + std::to_string(c.width) +
             R"(,"x":0,"y":0,"width":)" + std::to_string(c.width) + R"(,"height":)" + std::to_string(c.height) + "}}\n";
  // A failing render comes last to show that an error is still a plain line in this mode and that
  // the stream is back in step after the bytes.
  input += R"({"cmd":"render_page","args":{"docId":1,"index":5,"width":4}})"
           "\n";
  quorvan::testkit::TempDir dir;
  const auto in = dir / "in.jsonl";
  quorvan::testkit::write_file(in, input);
  // `run_runner` can't be used here: it splits the output at newlines and parses each piece, which
  // the raw pixels would break.
  const auto r =
      quorvan::testkit::run_tool(std::string(QUORVAN_RUNNER) + " --raw-bytes < " + quorvan::testkit::quote(in));
  ASSERT_EQ(r.exit_code, 0);
  // `at` is the one read position in the output. `next_line` leaves it just past the newline,
  // where the bytes begin, and the loop moves it over them; a count that is off by one throws off
  // whatever is read next.
  std::size_t at = 0;
  const auto next_line = [&] {
    const std::size_t end = r.out.find('\n', at);
    EXPECT_NE(end, std::string::npos);
    const std::string line = r.out.substr(at, end - at);
    at = end + 1;
    return json::parse(line);
  };
  EXPECT_EQ(next_line()["ok"]["docId"], 1);
  for (const auto& [width, height] : cases) {
    const std::size_t bytes = 8 + 4 * static_cast<std::size_t>(width) * height;
    ASSERT_EQ(next_line(), (json{{"raw", bytes}})) << width << "x" << height;
    // `substr` silently returns less when the output is short, so the length is checked first.
    ASSERT_LE(at + bytes, r.out.size());
    const std::string bitmap = r.out.substr(at, bytes);
    at += bytes;
    // The memory of the int itself is the expected value, which fits the header's low-byte-first
    // order on a little-endian host with 4-byte ints.
    EXPECT_EQ(bitmap.substr(0, 4), std::string(reinterpret_cast<const char*>(&width), 4));
    EXPECT_EQ(bitmap.substr(4, 4), std::string(reinterpret_cast<const char*>(&height), 4));
    EXPECT_EQ(bitmap.find_first_not_of('\xff', 8), std::string::npos) << width << "x" << height;
  }
  EXPECT_EQ(next_line()["error"]["code"], "no_such_page");
  // Nothing may follow the last line, not even a newline added after a block of bytes.
  EXPECT_EQ(at, r.out.size());
}

// The end of input ends the runner whether or not it unloads its documents first: every answer is out, a
// file saved by the last commands is whole, and a document whose PDFium load is still running (the manual
// opened last) does not keep the process from ending well.
TEST(Runner, EndsAtEndOfInputWithAnswersAndSavesWhole) {
  quorvan::testkit::use_dev_pdfium();
  namespace tk = quorvan::testkit;
  const auto letter = tk::corpus("text-libreoffice-1page-truetype.pdf");
  const auto paper = tk::corpus("text-latex-4pages.pdf");
  const auto manual = tk::corpus("large-r-refman-2415p.pdf");
  const auto open = [](const std::filesystem::path& p) {
    return R"({"cmd":"open_document","args":{"path":")" + p.string() + "\"}}\n";
  };
  struct Ending {
    const char* name;
    const char* env;
  };
  for (const Ending& ending : {Ending{"at once", ""}, Ending{"with the teardown", "QUORVAN_FULL_TEARDOWN=1"}}) {
    SCOPED_TRACE(ending.name);
    tk::TempDir dir;
    const auto saved = dir / "out.pdf";
    // The plan names its sources by document id, so the order of the opens counts: the letter is 1
    // and the paper is 2. Page indices start at 0, so the new file holds the paper's third page
    // and then the letter's first.
    const std::string input =
        open(letter) + open(paper) + R"({"cmd":"apply_plan","args":{"path":")" + saved.string() +
        R"(","plan":{"pages":[{"source":2,"pageIndex":2,"rotationDeg":0},{"source":1,"pageIndex":0,"rotationDeg":0}]}}})"
        "\n" +
        open(manual);
    const auto out = run_runner(input, "", ending.env);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0]["ok"]["docId"], 1);
    EXPECT_EQ(out[1]["ok"]["docId"], 2);
    EXPECT_EQ(out[2]["ok"]["pageCount"], 2) << out[2].dump();
    EXPECT_EQ(out[3]["ok"]["docId"], 3);
    // The answer lists the pages of the whole manual, so it has to be out in full before the
    // process ends.
    EXPECT_EQ(out[3]["ok"]["info"]["pages"].size(), 2415u);

    EXPECT_TRUE(tk::qpdf_check_ok(saved));
    const std::string info = tk::run_tool("pdfinfo " + tk::quote(saved)).out;
    const std::size_t pages_at = info.find("Pages:");
    ASSERT_NE(pages_at, std::string::npos);
    // Skips the 6 characters of "Pages:"; `atoi` passes over the blanks after it and stops at the
    // end of the number.
    EXPECT_EQ(std::atoi(info.c_str() + pages_at + 6), 2);
    // The pages' text as poppler and mupdf read it, beside their sources'.
    const auto poppler = [](const std::filesystem::path& file, int page) {
      const std::string p = std::to_string(page);
      return tk::run_tool("pdftotext -f " + p + " -l " + p + " " + tk::quote(file) + " -").out;
    };
    const auto mupdf = [](const std::filesystem::path& file, int page) {
      return tk::run_tool("mutool draw -q -F txt " + tk::quote(file) + " " + std::to_string(page)).out;
    };
    // Two empty texts would also be equal, so the source page must first yield real text. The
    // tools count pages from 1: index 2 in the plan is page 3 here.
    EXPECT_GT(poppler(paper, 3).size(), 200u);
    EXPECT_EQ(poppler(saved, 1), poppler(paper, 3));
    EXPECT_EQ(poppler(saved, 2), poppler(letter, 1));
    EXPECT_EQ(mupdf(saved, 1), mupdf(paper, 3));
    EXPECT_EQ(mupdf(saved, 2), mupdf(letter, 1));
  }
}

}  // namespace
