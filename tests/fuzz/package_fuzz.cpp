// Fuzz target: the package record as the tools read it. The trailer's checks (ValidatePackage),
// the integrity field, and trevlomax-pack info's report with its walk over the members of a
// compressed image. Must not crash, hang, or read outside the record.
//
// Input: byte 0 bit 0 seals the record first (so the checks behind the integrity field are
// reached); bit 1 keeps the members' own DecodedSize (see CutDecodedSizes); then the 38 trailer
// bytes; then the image slot from its start.
#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <vector>

#include "info_render.h"
#include "package_report.h"
#include "core/bytes.h"
#include "member_image.h"
#include "package/member_decoder.h"
#include "package/member_header.h"
#include "package/package.h"
#include "package/package_integrity.h"

namespace {
// Made once: a 2 MiB record per input would make the target slow under the sanitizers.
struct Harness {
  std::vector<uint8_t> record = std::vector<uint8_t>(trevlomax::kRecordSize, 0);
  size_t used = 0;
};

// The analysis decodes every member to its DecodedSize, however few coded bytes it has: up to
// 2 MiB of the zero-bit stream past the input, the same for every input, only slower (as in
// decoder_fuzz). The headers the member walk reaches in the input get sizes up to 2 MiB cut to
// 32 KiB (eight windows); larger ones stay, for the checks that refuse them.
void CutDecodedSizes(uint8_t* slot, size_t used) {
  using namespace trevlomax;
  uint64_t at = 0;
  for (size_t i = 0; i <= pack::kMaxMembers && at + kMemberHeaderSize <= used; ++i) {
    uint8_t* header = slot + at;
    const uint32_t size = GetBigEndian32(header + member_header::DecodedSize);
    if (size <= kDecodedImageSize) PutBigEndian32(header + member_header::DecodedSize, size & 0x7FFF);
    at += kMemberHeaderSize + uint64_t{GetBigEndian32(header + member_header::CompressedSize)};
  }
}
}  // namespace

// Each member's analysis takes a 2 MiB decoded image; kept by malloc rather than mapped and
// faulted in again for every member.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace trevlomax;
  static Harness h;
  if (size < 1 + kTrailerSize) return 0;
  std::memset(h.record.data() + kMarkerSize, 0, h.used);  // fill_n would stay a counted byte loop
  uint8_t* trailer = h.record.data() + kMarkerSize + kSlotSize;
  std::copy_n(data + 1, kTrailerSize, trailer);
  h.used = std::min<size_t>(size - 1 - kTrailerSize, kSlotSize);
  std::copy_n(data + 1 + kTrailerSize, h.used, h.record.begin() + kMarkerSize);
  if ((data[0] & 2) == 0) CutDecodedSizes(h.record.data() + kMarkerSize, h.used);
  if (data[0] & 1) SealPackage(h.record.data());
  (void)ValidatePackage(PackageView{h.record.data()});
  // info's analysis (which reads the integrity field) and both of its forms, as
  // `trevlomax-pack info [--json]` prints them.
  const pack::PackageReport report = pack::AnalysePackage(h.record.data());
  (void)IntegrityProblem(report.integrity);
  std::ostringstream out;
  pack::PrintPackage(report, h.record.data(), out);
  pack::PrintFindings(report.findings, out);
  pack::PrintPackageJson(report, h.record.data(), out);
  std::fill_n(trailer, kTrailerSize + kIntegritySize, 0);
  return 0;
}
