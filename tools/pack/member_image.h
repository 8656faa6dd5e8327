#pragma once
// Compressed images for trevlomax-pack: writing members (48-byte header + -lh4- stream) back
// to back, parsing --variant arguments, and reading members with the tool's own search.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trevlomax::pack {

inline constexpr size_t kMaxMembers = 256;

struct Variant {
  uint8_t code[3] = {};
  char digits[2] = {'0', '0'};  // the two version digits, as ASCII
  std::vector<uint8_t> image;   // plain firmware image, at most 2 MiB
};

// "C0,C1,C2" with decimal or 0x-hex bytes.
std::optional<std::array<uint8_t, 3>> ParseCode(const std::string& text);

// The 48-byte header of one member.
std::vector<uint8_t> MemberHeader(const Variant& v, uint32_t decodedSize, uint32_t compressedSize);

// Encodes every variant and lays the members out from offset 0. Empty, with `error` set, when
// there are no or more than 256 variants, a variant exceeds 2 MiB, two share a code, or the
// whole does not fit the 2 MiB image slot.
std::vector<uint8_t> BuildCompressedImage(const std::vector<Variant>& variants, std::string& error);

struct MemberEntry {
  uint32_t offset = 0;
  bool hasSignature = false;  // zero padding after the last member has none
  uint8_t code[6] = {};
  bool complementsValid = false;
  uint8_t version = 0;
  uint32_t decodedSize = 0;
  uint32_t compressedSize = 0;
};

// The members as the tool's search walks them: from 0 while the cursor is below totalLength
// (at most `limit` entries). `slot` is a full 2 MiB slot.
std::vector<MemberEntry> ListMembers(const uint8_t* slot, uint32_t totalLength, size_t limit = kMaxMembers + 1);

// The image slot to search: a package file's or an executable's record (TotalLength from its
// trailer) or a bare compressed image (TotalLength = its size), padded to 2 MiB.
struct MemberSource {
  std::vector<uint8_t> slot;
  uint32_t totalLength = 0;
  bool isPackage = false;
  std::string model;  // a package's ModelCode
};
std::optional<MemberSource> LoadMemberSource(const std::string& path, std::string& error);

}  // namespace trevlomax::pack
