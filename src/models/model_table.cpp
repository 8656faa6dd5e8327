// The model families: who belongs where, and what each sends.
#include "models/model_table.h"

#include <algorithm>
#include <array>

namespace trevlomax {

namespace {

constexpr ModelTraits kModelsA[] = {{"CYG-903"}, {"ZEM-910"}, {"VAK-915"}, {"LAF-266"}, {"RIF-92B"}};
constexpr ModelTraits kModelsB[] = {{"FQE-418"}, {"QIS-421"}, {"OCH-430"}, {"YEL-375"}};
constexpr ModelTraits kModelsC[] = {{"GNO-65C"}, {"JOR-661"}, {"DUX-670"}, {"HUP-59F"}};
constexpr ModelTraits kModelsD[] = {{"MXA-512", true}, {"KEV-377", true}};
constexpr ModelTraits kModelsE[] = {
    {"PRL-330", true, false, true}, {"TOB-648", true}, {"NUJ-226", true}, {"LWY-28K"}};
// Known to discovery (their boot state shows in the product id), but with no transfer protocol:
// the update refuses them.
constexpr ModelTraits kModelsWithoutFamily[] = {{"BHT-740", false, true}, {"WIZ-118", false, true}};

// Mode 5 passes: B and D send the upper region first, then the rest; C sends one megabyte.
constexpr WritePassRow kPassesB[] = {{0x1A0000, 32, 0x00, 0x1E0000, false},
                                     {kFromStartOffset, 208, 0x40, 0x1A0000, true}};
constexpr WritePassRow kPassesC[] = {{kFromStartOffset, 128, 0x40, 0x100000, true}};
constexpr WritePassRow kPassesD[] = {{0x170000, 64, 0x00, 0x1F0000, false},
                                     {kFromStartOffset, 184, 0x40, 0x170000, true}};

const std::array<FamilyProtocol, 5> kProtocols = {{
    // Vendor block writes of the package's BlockSize, then a commit.
    {ModelFamily::A, 'A', kModelsA, true, 0x1A0000, MemberCodeSource::Page7, false, false, {},
     TransferProtocol::VendorBlocks},
    {ModelFamily::B, 'B', kModelsB, true, 0x1A0000, MemberCodeSource::AsDiscovered, true, false, kPassesB,
     TransferProtocol::WriteBufferPasses},
    // Never decoded: a compressed package goes to the drive as stored.
    {ModelFamily::C, 'C', kModelsC, false, 0, MemberCodeSource::AsDiscovered, true, false, kPassesC,
     TransferProtocol::WriteBufferPasses},
    {ModelFamily::D, 'D', kModelsD, true, 0x170000, MemberCodeSource::AsDiscovered, false, true, kPassesD,
     TransferProtocol::WriteBufferPasses},
    // WRITE BUFFER download: mode 1 opens, mode 6 blocks of BlockSize, mode 7 activates.
    {ModelFamily::E, 'E', kModelsE, false, 0, MemberCodeSource::AsDiscovered, true, false, {},
     TransferProtocol::DownloadMicrocode},
}};

const ModelTraits* FindIn(std::span<const ModelTraits> models, std::string_view code) {
  const auto it = std::find_if(models.begin(), models.end(), [&](const ModelTraits& m) { return m.code == code; });
  return it == models.end() ? nullptr : &*it;
}

}  // namespace

std::span<const FamilyProtocol> FamilyProtocols() { return kProtocols; }

std::span<const ModelTraits> ModelsWithoutFamily() { return kModelsWithoutFamily; }

const FamilyProtocol* ProtocolOf(std::string_view model) {
  if (model.empty()) return nullptr;
  for (const FamilyProtocol& protocol : kProtocols)
    if (FindIn(protocol.models, model)) return &protocol;
  return nullptr;
}

const ModelTraits* TraitsOf(std::string_view model) {
  if (const FamilyProtocol* protocol = ProtocolOf(model)) return FindIn(protocol->models, model);
  return FindIn(kModelsWithoutFamily, model);
}

ModelFamily FamilyOf(std::string_view model) {
  const FamilyProtocol* protocol = ProtocolOf(model);
  return protocol ? protocol->family : ModelFamily::None;
}

char FamilyLetter(ModelFamily family) {
  for (const FamilyProtocol& protocol : kProtocols)
    if (protocol.family == family) return protocol.letter;
  return '-';
}

ModelFamily FamilyFromLetter(char letter) {
  for (const FamilyProtocol& protocol : kProtocols)
    if (protocol.letter == letter) return protocol.family;
  return ModelFamily::None;
}

bool IsThreeDigitModel(std::string_view model) {
  const ModelTraits* traits = TraitsOf(model);
  return traits && traits->threeDigitVersion;
}

bool IsSafeStateModel(std::string_view model) {
  const ModelTraits* traits = TraitsOf(model);
  return traits && traits->safeStateMarker;
}

std::vector<uint32_t> MemberChecksumLengths() {
  std::vector<uint32_t> lengths;
  for (const FamilyProtocol& protocol : kProtocols)
    if (protocol.sendsDecodedMember) lengths.push_back(protocol.checksumLength);
  std::sort(lengths.begin(), lengths.end());
  lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
  return lengths;
}

}  // namespace trevlomax
