#pragma once
// Helpers of the decoder tests: reference files, hand-assembled bit streams, member headers.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "package/member_decoder.h"
#include "package/package.h"

namespace trevlomax::testing {

// The path of a file of tests/fixtures/lzh. A missing file ends the test with its path rather
// than letting it run on empty data.
inline std::string LzhFixture(const std::string& name) {
  const std::string path = std::string(TREVLOMAX_FIXTURE_DIR) + "/lzh/" + name;
  if (!std::filesystem::is_regular_file(path)) throw std::runtime_error("missing test fixture " + path);
  return path;
}

// The whole file; one that cannot be opened fails the test with its path.
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes bit fields most significant bit first, as the coded stream holds them.
class BitWriter {
 public:
  BitWriter& Put(uint32_t value, unsigned bits) {
    for (unsigned i = bits; i-- > 0;) {
      acc_ = static_cast<uint8_t>((acc_ << 1) | ((value >> i) & 1));
      if (++n_ == 8) {
        bytes_.push_back(acc_);
        acc_ = 0;
        n_ = 0;
      }
    }
    return *this;
  }
  // A string of '0' and '1' characters (other characters are skipped).
  BitWriter& Bits(const std::string& text) {
    for (char c : text)
      if (c == '0' || c == '1') Put(c == '1', 1);
    return *this;
  }
  std::vector<uint8_t> Bytes() const {
    auto out = bytes_;
    if (n_ > 0) out.push_back(static_cast<uint8_t>(acc_ << (8 - n_)));
    return out;
  }

 private:
  std::vector<uint8_t> bytes_;
  uint8_t acc_ = 0;
  unsigned n_ = 0;
};

struct MemberRecipe {
  uint8_t code[3] = {0x11, 0x22, 0x33};
  bool validComplements = true;
  uint32_t decodedSize = 0;
  std::vector<uint8_t> coded;
  int markerAt = 40;          // header byte holding 0xA3, or -1 for none
  char digits[2] = {'0', '7'};  // stored as complements 3 and 4 bytes after the marker
  int compressedSizeOverride = -1;
};

// One member: the 48-byte header and its coded bytes.
inline std::vector<uint8_t> MakeMember(const MemberRecipe& s) {
  // Sized once for header and coded bytes: no growth, no copy through a reallocation.
  std::vector<uint8_t> m(kMemberHeaderSize + s.coded.size(), 0);
  for (size_t i = 0; i < 14; ++i) m[i] = CompressedSignature[i];
  for (int i = 0; i < 3; ++i) {
    m[14 + 2 * i] = s.code[i];
    m[15 + 2 * i] = static_cast<uint8_t>(s.validComplements ? 255 - s.code[i] : s.code[i]);
  }
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) m[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  put32(20, s.decodedSize);
  const uint32_t compressed =
      s.compressedSizeOverride >= 0 ? static_cast<uint32_t>(s.compressedSizeOverride) : s.coded.size();
  put32(26, compressed);
  std::copy(s.coded.begin(), s.coded.end(), m.begin() + kMemberHeaderSize);
  const size_t versionPos = s.markerAt >= 0 ? static_cast<size_t>(s.markerAt) + 1 : 32;
  if (s.markerAt >= 0) m[s.markerAt] = 0xA3;
  for (int i = 0; i < 2; ++i)
    if (versionPos + 2 + i < m.size()) m[versionPos + 2 + i] = static_cast<uint8_t>(~s.digits[i]);
  return m;
}

// A 2 MiB slot holding the given members back to back from offset 0.
inline std::vector<uint8_t> MakeSlot(const std::vector<MemberRecipe>& members) {
  std::vector<uint8_t> slot(kSlotSize, 0);
  size_t at = 0;
  for (const auto& s : members) {
    const auto m = MakeMember(s);
    std::copy(m.begin(), m.end(), slot.begin() + static_cast<long>(at));
    at += m.size();
  }
  return slot;
}

// A stream of one block whose three tables are single codes: `count` copies of `literal`.
inline std::vector<uint8_t> SingleLiteralStream(uint16_t count, uint8_t literal) {
  BitWriter w;
  w.Put(count, 16).Put(0, 5).Put(0, 5).Put(0, 9).Put(literal, 9).Put(0, 4).Put(0, 4);
  return w.Bytes();
}

}  // namespace trevlomax::testing
