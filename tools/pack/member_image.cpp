/*
 * Builds and reads compressed images. Each variant's plain image is encoded with the -lh4- encoder
 * and written as a member header followed by its coded bytes, with the members back to back from
 * offset 0. ListMembers walks such a slot with the package's MemberDecoder: it starts at 0,
 * follows the decoder's member cursor and records each header it reads. LoadMemberSource supplies
 * the full slot that walk needs, either from a package record found in a file or from a bare
 * compressed image padded with zeros.
 */
#include "member_image.h"

#include <cstring>

#include "core/bytes.h"
#include "lh4/encoder.h"
#include "lh4/huffman_decoder.h"
#include "pack_file.h"
#include "package/member_decoder.h"
#include "package/member_header.h"
#include "package/package.h"

namespace trevlomax::pack {

std::optional<std::array<uint8_t, 3>> ParseCode(const std::string& text) {
  std::array<uint8_t, 3> code{};
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const size_t comma = text.find(',', start);
    // The first two fields must end in a comma and the third must not. For "1,2,3" this passes,
    // while "1,2" fails at the third field and "1,2,3,4" fails because a comma follows the third.
    if ((i < 2) == (comma == std::string::npos)) return std::nullopt;
    // With no comma the third field runs to the end of the text; ParseNumber is given 255 as its
    // limit, so each field must fit one byte.
    const auto v = ParseNumber(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), 255);
    if (!v) return std::nullopt;
    code[i] = static_cast<uint8_t>(*v);
    // After the third field comma is npos, so start wraps to 0, but the loop ends there and start
    // is not used again.
    start = comma + 1;
  }
  return code;
}

std::vector<uint8_t> MemberHeader(const Variant& v, uint32_t decodedSize, uint32_t compressedSize) {
  std::vector<uint8_t> header(member_header::kSize);
  member_header::Write(header.data(), v.code, decodedSize, compressedSize, v.digits);
  return header;
}

std::vector<uint8_t> BuildCompressedImage(const std::vector<Variant>& variants, std::string& error) {
  // Every check on count, size and codes runs before any encoding, so a bad argument list fails
  // without doing any compression work.
  if (variants.empty()) {
    error = "no variant given";
    return {};
  }
  if (variants.size() > kMaxMembers) {
    error = std::to_string(variants.size()) + " variants: a compressed image holds at most 256";
    return {};
  }
  for (size_t i = 0; i < variants.size(); ++i) {
    if (variants[i].image.size() > kDecodedImageSize) {
      error = "variant " + std::to_string(i + 1) + ": " + std::to_string(variants[i].image.size()) +
              " bytes does not fit the 2 MiB decoded image";
      return {};
    }
    // Each variant is compared with every earlier one, so a duplicate is reported with the lower
    // index first, as in "variants 1 and 3".
    for (size_t j = 0; j < i; ++j)
      if (std::memcmp(variants[i].code, variants[j].code, 3) == 0) {
        error = "variants " + std::to_string(j + 1) + " and " + std::to_string(i + 1) +
                " have the same code: the second could never be chosen";
        return {};
      }
  }
  std::vector<uint8_t> image;
  for (const auto& v : variants) {
    // The header needs the coded length, so each variant is encoded before its header can be
    // written.
    const auto coded = EncodeLh4(v.image.data(), v.image.size());
    const auto header = MemberHeader(v, static_cast<uint32_t>(v.image.size()), static_cast<uint32_t>(coded.size()));
    image.insert(image.end(), header.begin(), header.end());
    image.insert(image.end(), coded.begin(), coded.end());
    // The slot limit is checked after each member is appended, and the error names the first
    // variant whose member overflows; the variant's index comes from its address within the
    // vector.
    if (image.size() > kSlotSize) {
      error = "the compressed image exceeds the 2 MiB image slot (" + std::to_string(image.size()) +
              " bytes after variant " + std::to_string(&v - variants.data() + 1) + ")";
      return {};
    }
  }
  return image;
}

std::vector<MemberEntry> ListMembers(const uint8_t* slot, uint32_t totalLength, size_t limit) {
  MemberDecoder reader(slot);
  std::vector<MemberEntry> members;
  // The first header is read with the restart flag and taken at offset 0; every later header is
  // taken where the decoder's cursor points.
  bool restart = true;
  // The default limit of kMaxMembers + 1 lets a caller see that there are more than 256 members
  // without walking the whole slot.
  while (members.size() < limit && (restart || reader.MemberCursor < totalLength)) {
    const uint32_t at = restart ? 0 : reader.MemberCursor;
    // Stops before a header that would extend past the slot, so a cursor that totalLength allows
    // beyond the slot's end is never read.
    if (uint64_t{at} + kMemberHeaderSize > kSlotSize) break;
    reader.ReadMemberHeader(restart);
    restart = false;
    MemberEntry e;
    e.offset = at;
    e.hasSignature = HasCompressedSignature(slot + at);
    // All six code bytes are copied, the three code bytes together with their complements, which
    // IsValidCompatCode then checks.
    std::memcpy(e.code, slot + reader.MemberCodePos, 6);
    e.complementsValid = IsValidCompatCode(e.code);
    e.version = reader.MemberVersion();
    e.decodedSize = reader.DecodedSize;
    // The compressed size is taken from the Huffman decoder's remaining input count right after
    // the header is read, not from the bytes that follow it.
    e.compressedSize = reader.Huffman().InputLeft;
    members.push_back(e);
  }
  return members;
}

std::optional<MemberSource> LoadMemberSource(const std::string& path, std::string& error) {
  auto data = ReadFile(path, kMaxPackageOrExecutable, error);
  if (!data) return std::nullopt;
  MemberSource src;
  // recordError keeps the reason why the file is not a package, so the final message can give it
  // if the file is not a bare image either.
  std::string recordError;
  // A package record is tried first, and its TotalLength comes from the trailer's converted
  // transfer parameters rather than from the file size.
  if (auto at = LocateRecord(*data, recordError)) {
    const PackageView pkg{data->data() + *at};
    src.slot.assign(pkg.ImageSlot(), pkg.ImageSlot() + kSlotSize);
    TransferParameters params;
    ConvertTransferParameters(pkg, params);
    src.totalLength = params.TotalLength;
    src.isPackage = true;
    src.model = pkg.ModelCode();
    return src;
  }
  if (data->size() <= kSlotSize && StartsWithCompressedSignature(*data)) {
    src.slot = std::move(*data);
    // The length is taken before the slot is padded, so the search ends at the last byte of the
    // file and never runs into the added zeros.
    src.totalLength = static_cast<uint32_t>(src.slot.size());
    src.slot.resize(kSlotSize, 0);
    return src;
  }
  error = path + ": neither a package (" + recordError + ") nor a compressed image of at most 2 MiB";
  return std::nullopt;
}

}  // namespace trevlomax::pack
