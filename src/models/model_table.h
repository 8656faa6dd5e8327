#pragma once
// The models the tool knows, as data (model_table.cpp): a row per family with its models, the
// protocol that sends its image, whether it sends the decoded member of a compressed package,
// the checksum length of that member and its WRITE BUFFER passes. The update's transfer and the
// pack tool switch on the protocol column; the protocols' code lives with the update. Adding a
// family is one row here and, for a new protocol, one enum value and one transfer file.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace trevlomax {

enum class ModelFamily { A, B, C, D, E, None };

// How a family's image reaches the drive.
enum class TransferProtocol {
  VendorBlocks,       // vendor block writes of the package's BlockSize, then a commit
  WriteBufferPasses,  // WRITE BUFFER mode 5 passes of 0x2000-byte blocks
  DownloadMicrocode,  // WRITE BUFFER download: mode 1 opens, mode 6 blocks, mode 7 activates
};

// What a model needs beyond its family.
struct ModelTraits {
  std::string_view code;
  bool threeDigitVersion = false;  // its version number has three digits: "1.03" is 103
  bool safeStateMarker = false;    // its boot state shows as "SAFE" in the product id, not "BOOT"
  bool takesLoader = false;        // family E: a loader goes first when FlashOptions bit 1 is set
};

// One WRITE BUFFER mode 5 pass of 0x2000-byte blocks. The device offsets always count from
// StartOffset; the bytes come from `sourceBase` in the image, or from StartOffset too.
inline constexpr uint32_t kFromStartOffset = UINT32_MAX;
inline constexpr uint32_t kWritePassBlockSize = 0x2000;
struct WritePassRow {
  uint32_t sourceBase = kFromStartOffset;
  uint32_t blockCount = 0;
  uint8_t control = 0;         // CDB CONTROL byte
  uint32_t totalLength = 0;    // TotalLength from this pass on (kept for the rest of the run)
  bool progressMarks = false;  // move the bar at half and all of TotalLength
};

// Where the code that chooses the member comes from.
enum class MemberCodeSource { AsDiscovered, Page7 };

struct FamilyProtocol {
  ModelFamily family = ModelFamily::None;
  char letter = '-';
  std::span<const ModelTraits> models;
  bool sendsDecodedMember = false;  // a compressed package: the member decoded for the drive
  uint32_t checksumLength = 0;      // of the decoded member, when it sends one
  MemberCodeSource codeSource = MemberCodeSource::AsDiscovered;
  bool sendsCompatCode = false;     // the image's code goes first to a drive without a valid one
  bool progressFromZero = false;    // the bar starts again at 0 after the upload status
  std::span<const WritePassRow> passes;  // mode 5 families
  TransferProtocol protocol = TransferProtocol::VendorBlocks;
};

// The table, in lookup order: the first family that lists a model wins.
std::span<const FamilyProtocol> FamilyProtocols();
// Models known to discovery (their boot state shows in the product id) but in no family.
std::span<const ModelTraits> ModelsWithoutFamily();
// The family row of a model code; null for a model in no family.
const FamilyProtocol* ProtocolOf(std::string_view model);
// The traits of a known model (in a family or not); null for an unknown one.
const ModelTraits* TraitsOf(std::string_view model);

ModelFamily FamilyOf(std::string_view model);
char FamilyLetter(ModelFamily family);       // 'A'..'E', '-' for none
ModelFamily FamilyFromLetter(char letter);   // None for another letter
bool IsThreeDigitModel(std::string_view model);
bool IsSafeStateModel(std::string_view model);
// The checksum lengths of the families that send a decoded member, ascending, each once.
std::vector<uint32_t> MemberChecksumLengths();

}  // namespace trevlomax
