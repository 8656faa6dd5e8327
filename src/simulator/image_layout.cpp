/*
 * Gives each drive family the ordered list of data blocks an update sends, and builds the
 * expectation an emulated drive judges its received image against. FamilyLayout expands fixed or
 * geometry-driven passes into segments. CheckExpectation rejects geometries whose blocks are too
 * long or read past the slot. ExpectationFromPackage chooses between the plain slot and a
 * compressed member that MemberImageFor decodes for the drive's code.
 */
#include "simulator/image_layout.h"

#include "package/member_decoder.h"

namespace trevlomax::emulated {

namespace {

constexpr uint32_t kPassBlock = 0x2000;

void AddPass(std::vector<LayoutSegment>& out, WriteKind kind, uint8_t control, uint32_t deviceBase,
             uint32_t sourceBase, uint32_t count, uint32_t blockSize) {
  // Device and source offsets advance together by blockSize: base 0x1000, count 3 and block 0x2000
  // give 0x1000, 0x3000 and 0x5000.
  for (uint32_t i = 0; i < count; ++i)
    out.push_back({kind, control, deviceBase + i * blockSize, sourceBase + i * blockSize, blockSize});
}

}  // namespace

std::vector<LayoutSegment> FamilyLayout(const LayoutGeometry& g) {
  std::vector<LayoutSegment> out;
  const uint32_t so = g.startOffset;
  switch (g.family) {
    case DriveFamily::A:
      // A remainder shorter than one block is not sent: 0x5000 bytes in 0x2000-byte blocks give
      // two segments.
      if (g.blockSize != 0) AddPass(out, WriteKind::VendorBlock, 0x00, so, so, g.totalLength / g.blockSize, g.blockSize);
      break;
    case DriveFamily::B:  // upper region first, both passes written from the start offset on
      // Both passes start at the same device offset and differ in source and CONTROL byte; this
      // one reads 0x40000 bytes from source 0x1A0000.
      AddPass(out, WriteKind::Mode5, 0x00, so, 0x1A0000, 32, kPassBlock);
      AddPass(out, WriteKind::Mode5, 0x40, so, so, 208, kPassBlock);
      break;
    case DriveFamily::C:
      AddPass(out, WriteKind::Mode5, 0x40, so, so, 128, kPassBlock);
      break;
    case DriveFamily::D:
      AddPass(out, WriteKind::Mode5, 0x00, so, 0x170000, 64, kPassBlock);
      AddPass(out, WriteKind::Mode5, 0x40, so, so, 184, kPassBlock);
      break;
    case DriveFamily::E:
      if (g.blockSize != 0)
        AddPass(out, WriteKind::Mode6, (g.flashOptions & 0x01) ? 0x80 : 0x00, so, so, g.totalLength / g.blockSize,
                g.blockSize);
      break;
    case DriveFamily::None:
      break;
  }
  return out;
}

std::string CheckExpectation(const Expectation& e) {
  const auto& g = e.geometry;
  if (g.family == DriveFamily::None) return "no model family";
  // FamilyLayout would return no segment here; this check names the cause instead.
  if ((g.family == DriveFamily::A || g.family == DriveFamily::E) && g.blockSize == 0) return "block size is 0";
  const auto layout = FamilyLayout(g);
  if (layout.empty()) return "the layout sends no block";
  for (const auto& s : layout) {
    if (s.length > 0xFFFF) return "a block is longer than 65,535 bytes";
    // Widening to 64 bits keeps offset plus length from wrapping around the limit.
    if (uint64_t{s.sourceOffset} + s.length > kSlotSize) return "the layout reads past the 2 MiB image";
  }
  if (!e.image.empty() && e.image.size() != kSlotSize) return "the image is not padded to 2 MiB";
  return {};
}

std::optional<Expectation> ExpectationFromPackage(const PackageView& package, const uint8_t* driveCode,
                                                  bool slotOutlivesDrive) {
  TransferParameters p;
  ConvertTransferParameters(package, p);
  Expectation e;
  e.geometry = {DriveFamilyOf(package.ModelCode()), p.StartOffset, p.TotalLength, p.BlockSize, package.FlashOptions()};
  if (e.geometry.family == DriveFamily::None) return std::nullopt;
  // Only families A, B and D send a decoded member; a compressed slot of family C or E is kept as
  // plain bytes.
  const bool decoded = HasCompressedSignature(package.ImageSlot()) &&
                       (e.geometry.family == DriveFamily::A || e.geometry.family == DriveFamily::B ||
                        e.geometry.family == DriveFamily::D);
  if (!decoded) {
    const std::span<const uint8_t> slot(package.ImageSlot(), kSlotSize);
    e.image = slotOutlivesDrive ? ImageBytes::View(slot) : ImageBytes(std::vector<uint8_t>(slot.begin(), slot.end()));
    return e;
  }
  e.members = std::make_shared<const std::vector<uint8_t>>(package.ImageSlot(), package.ImageSlot() + kSlotSize);
  if (driveCode) e.image = ImageBytes(MemberImageFor(*e.members, p.TotalLength, driveCode));
  return e;
}

std::vector<uint8_t> MemberImageFor(const std::vector<uint8_t>& members, uint32_t totalLength,
                                    const uint8_t* driveCode) {
  if (members.size() < kSlotSize) return {};
  MemberDecoder decoder(members.data());
  decoder.SetStreams(nullptr, nullptr);
  // WantedCode takes the even bytes of the six-byte code, which are bytes 0, 2 and 4.
  for (int i = 0; i < 3; ++i) decoder.WantedCode[i] = driveCode[2 * i];
  if (SearchMember(decoder, totalLength) && decoder.DecodeMember() == DecodeOutcome::Complete)
    return std::move(decoder.DecodedImage);
  return {};
}

}  // namespace trevlomax::emulated
