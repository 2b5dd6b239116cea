// Plan JSON through apply_plan over a small open document, written into the scratch folder.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "apps/desktop/host/app_state.h"
#include "apps/desktop/host/dispatcher.h"
#include "fuzz/fuzz_target.h"

namespace {

quorvan::host::AppState& state() {
  static quorvan::host::AppState s;
  return s;
}

// Two pages with text, a link and a form field: something for each phase to work on.
const char* kSource = R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 5 0 R /Resources << /Font << /F1 6 0 R >> >> /Annots [7 0 R] >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Rotate 90 /Contents 5 0 R /Resources << /Font << /F1 6 0 R >> >> >> endobj
5 0 obj << /Length 44 >> stream
BT /F1 12 Tf 20 300 Td (Hello fuzz) Tj ET
endstream endobj
6 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj
7 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [20 20 200 40] /P 3 0 R >> endobj
trailer << /Root 1 0 R >>
%%EOF
)";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quorvan::fuzz::use_scratch_environment();
  const auto path = std::filesystem::temp_directory_path() / "source.pdf";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fputs(kSource, f);
    std::fclose(f);
  }
  quorvan::host::dispatch(state(), "open_document", nlohmann::json{{"path", path.string()}}.dump());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string plan(reinterpret_cast<const char*>(data), size);
  const std::string out = (std::filesystem::temp_directory_path() / "out.pdf").string();
  // The plan's text goes in as it is: the reader must refuse what is not a plan.
  const std::string args = "{\"plan\":" + plan + ",\"path\":" + nlohmann::json(out).dump() + "}";
  quorvan::host::dispatch(state(), "apply_plan", args);
  return 0;
}
