#pragma once
// liblhasa's -lh4- decoder in this process, on a raw coded stream in memory.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace trevlomax::bench {

// Decodes `coded` into `out` (resized to plainSize); false when liblhasa stops short.
bool LhasaDecode(const std::vector<uint8_t>& coded, size_t plainSize, std::vector<uint8_t>& out);

}  // namespace trevlomax::bench
