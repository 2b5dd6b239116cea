/*
 * Checks the store that keeps each signature as a picture and a JSON file of the same key in a
 * `signatures` folder. Each test works in a temporary directory, so none sees the files of
 * another. Most tests go through save, list and delete and then look at the folder itself, because
 * leftover files don't show in a listing; others plant files by hand to see what the listing
 * accepts. A signature is listed when its key is valid, its metadata parses and its picture is
 * there, newest first. Failures come back as error values, whose kind or text is compared.
 */
#include "apps/desktop/host/saved_signatures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "apps/desktop/host/file_store.h"
#include "tests/kit/testkit.h"

namespace quorvan::host {
namespace {

namespace fs = std::filesystem;
using testkit::read_file;
using testkit::TempDir;
using testkit::write_file;

// The paths are only named, not created, so a test that starts from here also covers the creation
// of the missing folders.
ServiceFolders folders_in(const TempDir& t) {
  ServiceFolders f;
  f.roaming_app_dir = t.path() / "app.quorvan.desktop";
  f.temp_dir = t.path() / "tmp";
  f.pictures_dir = t.path() / "pictures";
  return f;
}

// A bare literal turns into a view that ends at its first zero byte; contents with zeros are
// therefore passed as a `std::string` built with an explicit length.
std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(SavedSignatures, FirstListingCreatesTheEmptyFolder) {
  TempDir t;
  auto f = folders_in(t);
  auto list = list_saved_signatures(f);
  ASSERT_TRUE(list) << list.error().text;
  EXPECT_TRUE(list->empty());
  // Listing alone creates the folder, with the parent that `folders_in` left out; a first start is
  // an empty list and not an error.
  EXPECT_TRUE(fs::is_directory(*f.roaming_app_dir / "signatures"));
  EXPECT_EQ(json::to_text(*list), "[]");
}

TEST(SavedSignatures, KeyRule) {
  // The limits are met from both sides: 65 characters are refused, while the six characters
  // "aZ09_-" and 58 more make 64 and pass. The key with a zero byte carries its length, otherwise
  // it would arrive as the valid key "a".
  struct Case {
    std::string key;
    bool valid;
  } cases[] = {
      {"", false},
      {std::string(65, 'a'), false},
      {"a.b", false},
      {"a b", false},
      {"подпись", false},
      {"..", false},
      {"a/b", false},
      {std::string("a\0b", 3), false},
      {"aZ09_-" + std::string(58, 'x'), true},
      {"k", true},
  };
  TempDir t;
  auto f = folders_in(t);
  for (const auto& c : cases) {
    EXPECT_EQ(signature_key_valid(c.key), c.valid) << c.key;
    // Save and delete are both tried with each key, as either would build a path from it. A valid
    // key is deleted again, which is why the folder must end up empty.
    auto saved = save_signature_file(f, c.key, "n", bytes_of("png"), 1);
    auto deleted = delete_signature_file(f, c.key);
    if (c.valid) {
      EXPECT_TRUE(saved) << c.key;
      EXPECT_TRUE(deleted) << c.key;
    } else {
      ASSERT_FALSE(saved) << c.key;
      EXPECT_EQ(saved.error(), core::CoreError::malformed("недопустимый ключ подписи")) << c.key;
      ASSERT_FALSE(deleted) << c.key;
      EXPECT_EQ(deleted.error(), core::CoreError::malformed("недопустимый ключ подписи")) << c.key;
    }
  }
  // Nothing escaped the folder and nothing is left behind.
  EXPECT_TRUE(fs::is_empty(*f.roaming_app_dir / "signatures"));
  // The one entry is `signatures` itself; a key such as ".." or "a/b" used as a path could have
  // left something beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(*f.roaming_app_dir), fs::directory_iterator()), 1);
}

TEST(SavedSignatures, MetadataReading) {
  // `name` and `added_at` count only where `ok` is true. Accepted are an object in any key order,
  // with unknown keys skipped, and an array of exactly name and time. The time must be a plain
  // unsigned integer: 18446744073709551615 is the largest 64-bit value, one more is refused
  // instead of wrapping to 0, and so are 5.0 and 5e3 although they are whole.
  struct Case {
    const char* text;
    bool ok;
    const char* name;
    std::uint64_t added_at;
  } cases[] = {
      {R"({"name":"Иван","addedAt":5})", true, "Иван", 5},
      {" \n{\"addedAt\":7, \"name\":\"\"}\t\r\n", true, "", 7},
      {R"({"name":"a","extra":{"deep":[1,{"name":2}]},"addedAt":1})", true, "a", 1},
      {R"(["b",9])", true, "b", 9},
      {R"({"name":"a","addedAt":18446744073709551615})", true, "a", 18446744073709551615ull},
      {R"({"name":"a","addedAt":18446744073709551616})", false, "", 0},
      {R"({"name":"a","addedAt":5.0})", false, "", 0},
      {R"({"name":"a","addedAt":5e3})", false, "", 0},
      {R"({"name":"a","addedAt":-1})", false, "", 0},
      {R"({"name":"a","addedAt":"5"})", false, "", 0},
      {R"({"name":1,"addedAt":5})", false, "", 0},
      {R"({"name":"a","addedAt":5}x)", false, "", 0},
      {R"({"name":"a","addedAt":5}{})", false, "", 0},
      {R"({"name":"a","name":"b","addedAt":5})", false, "", 0},
      {R"({"name":"a","addedAt":5,"addedAt":6})", false, "", 0},
      {R"({"name":"a"})", false, "", 0},
      {R"({"addedAt":5})", false, "", 0},
      {R"(["b"])", false, "", 0},
      {R"(["b",9,1])", false, "", 0},
      {R"([9,"b"])", false, "", 0},
      {R"("text")", false, "", 0},
      {"", false, "", 0},
      {R"({"name":"a","addedAt":5)", false, "", 0},
  };
  for (const auto& c : cases) {
    auto m = parse_signature_meta(c.text);
    // Stops the test at a wrong verdict, so the fields below are read from a result that is really
    // there.
    ASSERT_EQ(m.has_value(), c.ok) << c.text;
    if (m) {
      EXPECT_EQ(m->name, c.name) << c.text;
      EXPECT_EQ(m->added_at, c.added_at) << c.text;
    }
  }
}

TEST(SavedSignatures, SaveWritesBothFilesAndListsThem) {
  TempDir t;
  auto f = folders_in(t);
  // Quotes, a backslash, a newline and a control character each need escaping in JSON, while the
  // Cyrillic letters are expected in the file as they are.
  std::string name = "Подпись \"главная\"\\\n\x01";
  // Eight signature bytes, a zero and 0xFF make the length of 10; the zero shows that the picture
  // isn't handled as a C string.
  std::string png = std::string("\x89PNG\r\n\x1a\n\0\xff", 10);
  ASSERT_TRUE(save_signature_file(f, "k-1", name, bytes_of(png), 1700000000123));
  fs::path dir = *f.roaming_app_dir / "signatures";
  EXPECT_EQ(read_file(dir / "k-1.png"), png);
  EXPECT_EQ(read_file(dir / "k-1.json"),
            "{\"name\":\"Подпись \\\"главная\\\"\\\\\\n\\u0001\",\"addedAt\":1700000000123}");
  // Only the two files: the temporary names are gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);

  auto list = list_saved_signatures(f);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].key, "k-1");
  // The name comes back exactly as given, so the escaping on writing and the reading undo each
  // other.
  EXPECT_EQ((*list)[0].name, name);
  EXPECT_EQ((*list)[0].bytes, bytes_of(png));
  EXPECT_EQ(json::to_text((*list)[0]).substr(0, 50),
            std::string(R"({"key":"k-1","name":"Подпись \"главная\"\\\n\u0001","bytes":[137,80)").substr(0, 50));

  // Saving under the same key replaces both files.
  ASSERT_TRUE(save_signature_file(f, "k-1", "новая", bytes_of("x"), 2));
  list = list_saved_signatures(f);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].name, "новая");
  EXPECT_EQ((*list)[0].bytes, bytes_of("x"));
  EXPECT_EQ((*list)[0].added_at, 2u);
}

TEST(SavedSignatures, PictureIsStoredUnderItsOwnType) {
  // The extension is taken from the first bytes of the picture; bytes that match no known format
  // are still saved, as .png.
  struct Case {
    std::string bytes;
    std::string ext;
  } cases[] = {
      {std::string("\x89PNG\r\n\x1a\n\0", 9), ".png"},
      {"\xFF\xD8\xFF\xE0jfif", ".jpg"},
      {"GIF89a..", ".gif"},
      {"BM......", ".bmp"},
      {std::string("II*\0....", 8), ".tif"},
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), ".webp"},
      {"no known sign", ".png"},
  };
  TempDir t;
  auto f = folders_in(t);
  fs::path dir = *f.roaming_app_dir / "signatures";
  // The key is "k" in each round on purpose: every save after the first has to replace a picture
  // stored under another extension, which overwriting a file of the same name wouldn't do.
  for (const auto& c : cases) {
    ASSERT_TRUE(save_signature_file(f, "k", "n", bytes_of(c.bytes), 1)) << c.ext;
    EXPECT_EQ(read_file(dir / ("k" + c.ext)), c.bytes);
    // The picture of the earlier case, under its type, went: one picture and the metadata.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << c.ext;
    auto list = list_saved_signatures(f);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u) << c.ext;
    EXPECT_EQ((*list)[0].bytes, bytes_of(c.bytes)) << c.ext;
  }
  // Three bytes are enough to be taken for a JPEG. Delete gets the key alone, so it has to find
  // the picture under .jpg as well as .png.
  ASSERT_TRUE(save_signature_file(f, "j", "n", bytes_of("\xFF\xD8\xFF"), 1));
  ASSERT_TRUE(delete_signature_file(f, "j"));
  EXPECT_FALSE(fs::exists(dir / "j.jpg"));
  EXPECT_FALSE(fs::exists(dir / "j.json"));
}

TEST(SavedSignatures, ListingLeavesOutBadEntries) {
  TempDir t;
  auto f = folders_in(t);
  fs::path dir = *f.roaming_app_dir / "signatures";
  fs::create_directories(dir);
  auto put = [&](const std::string& file, const std::string& text) { write_file(dir / file, text); };
  // Two entries are good, this one with an unknown key and "arr" in the array form. Each of the
  // others breaks one rule, and where the fault lies in the key or the metadata a picture is put
  // beside it, so that a missing picture can't be the reason it is left out.
  put("good.json", R"({"name":"g","addedAt":3,"x":true})");
  put("good.png", "G");
  put("arr.json", R"(["a",4])");
  put("arr.png", "A");
  put("a.b.json", R"({"name":"ab","addedAt":1})");
  put("a.b.png", "x");
  put("caps.JSON", R"({"name":"c","addedAt":1})");
  put("caps.png", "x");
  put(".json", R"({"name":"d","addedAt":1})");
  put(".png", "x");
  put("nopic.json", R"({"name":"n","addedAt":1})");
  put("frac.json", R"({"name":"f","addedAt":1.5})");
  put("frac.png", "x");
  put("tail.json", R"({"name":"t","addedAt":1} .)");
  put("tail.png", "x");
  put("orphan.png", "x");
  // A folder whose name looks like metadata must be passed over without failing the whole listing.
  fs::create_directory(dir / "dir.json");
  std::string long_key(65, 'q');
  put(long_key + ".json", R"({"name":"l","addedAt":1})");
  put(long_key + ".png", "x");

  auto list = list_saved_signatures(f);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  // "arr" has time 4 and "good" has 3, so the newer one leads.
  EXPECT_EQ((*list)[0].key, "arr");
  EXPECT_EQ((*list)[0].bytes, bytes_of("A"));
  EXPECT_EQ((*list)[1].key, "good");
  EXPECT_EQ((*list)[1].name, "g");
}

TEST(SavedSignatures, NewestFirstAndStableForEqualTimes) {
  TempDir t;
  auto f = folders_in(t);
  ASSERT_TRUE(save_signature_file(f, "five", "", bytes_of("5"), 5));
  ASSERT_TRUE(save_signature_file(f, "sevenA", "", bytes_of("7"), 7));
  ASSERT_TRUE(save_signature_file(f, "sevenB", "", bytes_of("7"), 7));
  // The order in which a directory is read is unspecified, so the expected order of the two equal
  // times is taken from the folder itself. This holds as long as nothing changes the folder before
  // the listing reads it.
  std::vector<std::string> listing_order;
  for (const auto& e : fs::directory_iterator(*f.roaming_app_dir / "signatures")) {
    auto file = e.path().filename().string();
    if (file == "sevenA.json" || file == "sevenB.json") listing_order.push_back(file.substr(0, 6));
  }
  auto list = list_saved_signatures(f);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  ASSERT_EQ(listing_order.size(), 2u);
  // Both have time 7, so sorting must leave them in the order they were read; "five" with its
  // lower time comes last.
  EXPECT_EQ((*list)[0].key, listing_order[0]);
  EXPECT_EQ((*list)[1].key, listing_order[1]);
  EXPECT_EQ((*list)[2].key, "five");
}

TEST(SavedSignatures, DeleteRemovesBothFilesAndIgnoresMissingOnes) {
  TempDir t;
  auto f = folders_in(t);
  // Nothing has been saved yet, not even the folder is there, and deleting still succeeds: the
  // goal, no such signature, is already met.
  EXPECT_TRUE(delete_signature_file(f, "never"));
  ASSERT_TRUE(save_signature_file(f, "s", "n", bytes_of("p"), 1));
  ASSERT_TRUE(delete_signature_file(f, "s"));
  EXPECT_TRUE(fs::is_empty(*f.roaming_app_dir / "signatures"));
  EXPECT_TRUE(list_saved_signatures(f)->empty());
}

TEST(SavedSignatures, MetadataThatCannotBeWrittenIsIoAndTheSignatureStaysInvisible) {
  TempDir t;
  auto f = folders_in(t);
  fs::path dir = *f.roaming_app_dir / "signatures";
  // A folder takes the place of the metadata file, so the picture can be written but the JSON
  // can't be moved to its name.
  fs::create_directories(dir / "k.json");
  write_file(dir / "k.json" / "inside", "keeps the folder from being replaced");
  auto st = save_signature_file(f, "k", "n", bytes_of("pic"), 1);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().kind, core::ErrorKind::Io);
  // The picture stays although the save failed, which shows that it is written before the
  // metadata. The listing starts from readable metadata, so the half-saved signature doesn't
  // appear.
  EXPECT_EQ(read_file(dir / "k.png"), "pic");
  EXPECT_TRUE(list_saved_signatures(f)->empty());
  for (const auto& e : fs::directory_iterator(dir)) {
    // The temporary file of the failed write must be removed as well, not just those of writes
    // that succeed.
    EXPECT_FALSE(e.path().filename().string().ends_with(".part")) << e.path();
  }
}

TEST(SavedSignatures, FolderFailures) {
  TempDir t;
  // `roaming_app_dir` stays unset, and the text given as the reason ends up after the colon of the
  // error message; the three operations have to answer alike.
  ServiceFolders missing;
  missing.roaming_missing_text = "нет HOME";
  core::CoreError not_found = core::CoreError::malformed("не найден каталог данных приложения: нет HOME");
  EXPECT_EQ(list_saved_signatures(missing).error(), not_found);
  EXPECT_EQ(save_signature_file(missing, "k", "", {}, 0).error(), not_found);
  EXPECT_EQ(delete_signature_file(missing, "k").error(), not_found);
  // A bad key is refused before the folder is looked for.
  EXPECT_EQ(save_signature_file(missing, "k.", "", {}, 0).error().text, "недопустимый ключ подписи");

  ServiceFolders blocked;
  write_file(t / "file", "x");
  // The parent of this path is a regular file, so the folder can't be created; that is an I/O
  // failure, unlike the unknown location above, which is `malformed`.
  blocked.roaming_app_dir = t / "file" / "app";
  auto list = list_saved_signatures(blocked);
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().kind, core::ErrorKind::Io);
  EXPECT_EQ(core::to_command_error(list.error()).kind, 0);
}

}  // namespace
}  // namespace quorvan::host
