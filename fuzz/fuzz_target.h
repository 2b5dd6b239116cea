#pragma once
// The entry points every fuzz target defines: libFuzzer's, which the replay driver also calls.

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace quorvan::fuzz {

// Points QUORVAN_PDFIUM_LIB at the development copy when it is unset, and the program's folders at a
// private scratch folder, so no target touches the user's data.
void use_scratch_environment();

}  // namespace quorvan::fuzz
