#pragma once
// Where each family puts the image on the drive: which image slice arrives with which command,
// CONTROL byte and device offset, in the order the tool sends them. An emulated drive compares
// what it received with this to decide whether it got the complete image.
//
// This is the drive's own statement of what each family must receive, written apart from the
// tool's model table (src/models/) on purpose: the emulated drives are the tests' oracle, and a
// mistake made once in the table must not be repeated here to agree with it. Which family a
// model is in is the drives' own statement too (drive_models.h).
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "package/package.h"
#include "simulator/drive_models.h"

namespace trevlomax::emulated {

enum class WriteKind : uint8_t { VendorBlock, Mode5, Mode6 };

struct LayoutSegment {
  WriteKind kind = WriteKind::Mode5;
  uint8_t control = 0;        // CDB CONTROL byte (0 for vendor blocks)
  uint32_t deviceOffset = 0;  // WRITE BUFFER offset or vendor block address
  uint32_t sourceOffset = 0;  // where the bytes come from in the family's image
  uint32_t length = 0;
};

struct LayoutGeometry {
  DriveFamily family = DriveFamily::None;
  uint32_t startOffset = 0;
  uint32_t totalLength = 0;  // families A and E (B, C, D use fixed lengths)
  uint32_t blockSize = 0;    // families A and E (B, C, D send 0x2000-byte blocks)
  uint8_t flashOptions = 0;  // family E: bit 0 selects CONTROL 0x80 for the data blocks
};

// The data blocks of one update in sending order. Empty for a family without a layout.
std::vector<LayoutSegment> FamilyLayout(const LayoutGeometry& geometry);

// A family's source image: bytes it keeps (shared by copies of it), or a view of a package slot
// that outlives every drive using it, which then costs no copy.
class ImageBytes {
 public:
  ImageBytes() = default;
  explicit ImageBytes(std::vector<uint8_t> bytes)
      : kept_(std::make_shared<const std::vector<uint8_t>>(std::move(bytes))), view_(*kept_) {}
  static ImageBytes View(std::span<const uint8_t> bytes) {
    ImageBytes b;
    b.view_ = bytes;
    return b;
  }

  size_t size() const { return view_.size(); }
  bool empty() const { return view_.empty(); }
  uint8_t operator[](size_t i) const { return view_[i]; }
  auto begin() const { return view_.begin(); }
  auto end() const { return view_.end(); }
  void clear() { *this = ImageBytes(); }

 private:
  std::shared_ptr<const std::vector<uint8_t>> kept_;
  std::span<const uint8_t> view_;
};

// What a drive expects: the layout and either the image the family reads or the CRC-32 of
// the laid-out bytes (every segment's bytes in sending order). With neither, every segment
// must arrive but its bytes are not judged.
struct Expectation {
  LayoutGeometry geometry;
  ImageBytes image;  // the family's source, kSlotSize bytes; empty otherwise
  std::optional<uint32_t> crc32;
  // A compressed image whose member is chosen by the drive's code: the drive judges what it
  // receives by the member of the code it holds when it activates the image (discovery may have
  // given it a new code since), and `image` is not used.
  std::shared_ptr<const std::vector<uint8_t>> members;
};

// The decoded member of `members` (an image slot) whose code matches `driveCode` (six bytes),
// searched below `totalLength` as the tool searches; empty when there is none.
std::vector<uint8_t> MemberImageFor(const std::vector<uint8_t>& members, uint32_t totalLength,
                                    const uint8_t* driveCode);

// Empty when the expectation is usable; otherwise what is wrong with it.
std::string CheckExpectation(const Expectation& expectation);

// The expectation for a package: its family, its trailer's geometry and its image slot. For a
// compressed image of families A, B and D, which send a decoded member, the member whose code
// matches `driveCode` (six bytes) decoded as the tool decodes it; the layout alone when there is
// no code or no such member. None for a model code in no family. With `slotOutlivesDrive` a
// plain slot is viewed where it is instead of copied.
std::optional<Expectation> ExpectationFromPackage(const PackageView& package, const uint8_t* driveCode,
                                                  bool slotOutlivesDrive = false);

}  // namespace trevlomax::emulated
