/*
 * Reads fields of the trailer that follows the image slot, turns its big-endian numbers into
 * native TransferParameters, and checks the signature, compatibility codes and the ranges a
 * transfer relies on. ValidatePackage collects every failed rule as a sentence instead of stopping
 * at the first.
 */
#include "package/package.h"

#include <algorithm>
#include <cstring>

#include "core/bytes.h"

namespace trevlomax {

namespace {
std::string BoundedText(const uint8_t* p, uint32_t size) {
  // When the field holds no NUL, the whole field is taken, e.g. all 8 ModelCode bytes.
  const auto* end = static_cast<const uint8_t*>(std::memchr(p, 0, size));
  return std::string(reinterpret_cast<const char*>(p), end ? static_cast<size_t>(end - p) : size);
}
}  // namespace

uint32_t PackageView::TotalLength() const { return GetBigEndian32(Trailer() + trailer::TotalLength); }

std::string PackageView::ModelCode() const {
  return BoundedText(Trailer() + trailer::ModelCode, trailer::ModelCodeSize);
}

std::string PackageView::FirmwareVersion() const {
  return BoundedText(Trailer() + trailer::FirmwareVersion, trailer::FirmwareVersionSize);
}

void ConvertCommandTimeout(const PackageView& package, TransferParameters& params) {
  // Sets only CommandTimeout; the other parameters keep their values.
  params.CommandTimeout = GetBigEndian16(package.Trailer() + trailer::CommandTimeout);
}

void ConvertTransferParameters(const PackageView& package, TransferParameters& params) {
  const uint8_t* t = package.Trailer();
  params.StartOffset = GetBigEndian16(t + trailer::StartOffset);
  params.TotalLength = GetBigEndian32(t + trailer::TotalLength);
  params.BlockSize = GetBigEndian16(t + trailer::BlockSize);
  params.IdentityBlockOffset = GetBigEndian32(t + trailer::IdentityBlockOffset);
  params.CommandTimeout = GetBigEndian16(t + trailer::CommandTimeout);
}

bool HasCompressedSignature(const uint8_t* image) {
  return std::equal(std::begin(CompressedSignature), std::end(CompressedSignature), image);
}

void CopyFromImage(const uint8_t* source, uint32_t offset, uint32_t length, uint8_t* dest) {
  // dest must hold length + 1 bytes; a length of 0 stores just the terminating 0.
  if (length != 0) std::memcpy(dest, source + offset, length);
  dest[length] = 0;
}

bool IsValidCompatCode(const uint8_t* code) {
  // The bytes promote to int, so a pair such as 0x12 and 0xED sums to exactly 255 with no wrap.
  return code[0] + code[1] == 255 && code[2] + code[3] == 255 && code[4] + code[5] == 255;
}

std::vector<std::string> ValidatePackage(const PackageView& package) {
  std::vector<std::string> problems;
  const uint8_t* t = package.Trailer();
  TransferParameters p;
  ConvertTransferParameters(package, p);
  // This is checked first because the block count below divides by BlockSize.
  if (p.BlockSize == 0) {
    problems.push_back("BlockSize is 0");
  } else {
    // Only whole blocks count: StartOffset 0x100, TotalLength 1000 and BlockSize 256 give 3 blocks
    // and an end of 256 + 768 = 1024. The 64-bit sum cannot wrap.
    const uint64_t end = uint64_t{p.StartOffset} + uint64_t{p.TotalLength / p.BlockSize} * p.BlockSize;
    if (end > kSlotSize)
      problems.push_back("StartOffset + whole blocks of TotalLength (" + std::to_string(end) +
                         ") runs past the 2 MiB image slot");
  }
  if (uint64_t{p.IdentityBlockOffset} + 1024 > kSlotSize)
    problems.push_back("IdentityBlockOffset + 1024 runs past the 2 MiB image slot");
  if (!std::memchr(t + trailer::ModelCode, 0, trailer::ModelCodeSize))
    problems.push_back("ModelCode is not NUL-terminated within its 8 bytes");
  if (!std::memchr(t + trailer::FirmwareVersion, 0, trailer::FirmwareVersionSize))
    problems.push_back("FirmwareVersion is not NUL-terminated within its 5 bytes");
  return problems;
}

}  // namespace trevlomax
