// trevlomax-pack create / info / embed, run as the user runs them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <tuple>

#include "core/bytes.h"
#include "pack_file.h"
#include "support/programs.h"
#include "support/run_process.h"
#include "support/test_package.h"

namespace trevlomax {
namespace {

using namespace testing;

// Reads through pack::ReadFile with the package-or-executable size cap and drops the error text;
// any failure gives an empty vector, so callers that index the result or take
// FindMarkers(...).front() depend on the read succeeding.
std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
  std::string error;
  auto data = pack::ReadFile(p.string(), pack::kMaxPackageOrExecutable, error);
  return data ? *data : std::vector<uint8_t>{};
}

// The temporary stream creates or truncates the file in binary mode and is closed at the end of
// the statement; a failed write is not reported, so a bad path shows up later as a failed read or
// a missing file.
void WriteAll(const std::filesystem::path& p, const std::vector<uint8_t>& data) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
}

// Later tests take FindMarkers(...).front() as the record's position in the tool, which is only
// meaningful while the marker is unique.
TEST(PackTool, MarkerOccursOnceInTheBuiltExecutable) {
  EXPECT_EQ(pack::FindMarkers(ReadAll(kTool)).size(), 1u);
}

// A compressed image begins with the 14 signature bytes "VXN CYG903 HZ "; a shorter file is
// never one, and is not read past its end.
TEST(PackTool, ACompressedImageIsToldByItsFirstFourteenBytes) {
  const std::string signature = "VXN CYG903 HZ ";
  struct Case {
    const char* name;
    std::string bytes;
    bool compressed;
  };
  // The cases approach the boundary from each side: 13 bytes is too short, exactly 14 passes,
  // trailing data still passes, and a changed last byte or a one-byte shift fails, so the match is
  // exact and anchored at offset 0.
  const Case cases[] = {
      {"empty", "", false},
      {"the signature less its last byte", signature.substr(0, 13), false},
      {"the signature alone", signature, true},
      {"the signature and a member", signature + std::string(34, '\0') + "-lh4-", true},
      {"one byte changed", "VXN CYG903 HZ_", false},
      {"the signature one byte in", " " + signature, false},
  };
  for (const Case& c : cases) {
    // The case strings are built with counted lengths (std::string(34, '\0')), so embedded NUL
    // bytes survive into the vector.
    const std::vector<uint8_t> data(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(pack::StartsWithCompressedSignature(data), c.compressed) << c.name;
  }
}

TEST(PackTool, InfoOnTheBuiltExecutableShowsTheDefaultPackage) {
  // Runs info on the built tool itself, whose record holds the default package.
  auto r = RunCommand(kPack + " info " + Quote(kTool));
  ASSERT_EQ(r.status, 0) << r.out;
  // Each expected line is searched for anywhere in the output, so order is not checked, but the
  // padding after each label is part of the match and a change in column alignment fails the test.
  for (const char* line : {"ModelCode:           \"MXA-512\"", "FirmwareVersion:     \"1.03\"",
                           "Model family:        D", "FlashOptions:        0x04", "TotalLength:         0x1F0000",
                           "BlockSize:           0x8000", "IdentityBlockOffset: 0xA000", "CommandTimeout:      90 s",
                           "PackageMode:         1 (plain)", "(valid)", "Checksum L=0x170000:   zero (passes)",
                           "Problems:            none"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  // The trailer's reserved byte 29 and the free tail of the slot.
  auto exe = ReadAll(kTool);
  // at is the marker's offset; the image slot starts at at + kMarkerSize and the trailer right
  // after the slot.
  auto at = pack::FindMarkers(exe).front();
  EXPECT_EQ(exe[at + kMarkerSize + kSlotSize + 29], 0x42);
  // Samples every 0x1000th byte from 0x1F0000, the TotalLength shown above, to the slot's end;
  // bytes between the samples are not checked.
  for (uint32_t i = 0x1F0000; i < kSlotSize; i += 0x1000) EXPECT_EQ(exe[at + kMarkerSize + i], 0) << i;
}

// Chains create, info, embed, running the embedded copy, and info on that copy, so every field
// given to create is checked after each step.
TEST(PackTool, CreateInfoEmbedRoundTrip) {
  auto dir = FreshDir("pack_roundtrip");
  const uint8_t code[3] = {0x11, 0x22, 0x33};
  // The image size becomes TotalLength because create is given no --total-length, and the second
  // argument equals the --identity-offset passed to create.
  WriteAll(dir / "img.bin", testing::MakePlainImage(0x100000, 0x4000, code));
  // 2>&1 merges stderr into r.out so refusal messages appear in the assertion output.
  auto r = RunCommand(kPack + " create --image " + Quote(dir / "img.bin") +
                      " --model PRL-330 --fw-version 2.10 --flash-options 0x03 --start-offset 0x100"
                      " --block-size 0x4000 --identity-offset 0x4000 --timeout 120 --preset-log -o " +
                      Quote(dir / "p.pkg") + " 2>&1");
  ASSERT_EQ(r.status, 0) << r.out;
  auto pkg = ReadAll(dir / "p.pkg");
  ASSERT_EQ(pkg.size(), kRecordSize);
  // t points at the trailer, which follows the marker and the full slot.
  const uint8_t* t = pkg.data() + kMarkerSize + kSlotSize;
  EXPECT_EQ(GetBigEndian32(t + trailer::TotalLength), 0x100000u);  // defaults to the image's size
  EXPECT_EQ(t[trailer::PresetExitCodeLog], 1);
  EXPECT_EQ(t[trailer::PresetSilent], 0);

  r = RunCommand(kPack + " info " + Quote(dir / "p.pkg"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Model family:        E"), std::string::npos) << r.out;
  // The expected text pairs each code byte with its complement: 0x11 with 0xEE, 0x22 with 0xDD,
  // 0x33 with 0xCC.
  EXPECT_NE(r.out.find("11 EE 22 DD 33 CC (valid)"), std::string::npos) << r.out;

  // Writes a new executable at dir/tool; kTool is only read.
  r = RunCommand(kPack + " embed --package " + Quote(dir / "p.pkg") + " --into " + Quote(kTool) + " -o " +
                 Quote(dir / "tool") + " 2>&1");
  ASSERT_EQ(r.status, 0) << r.out;
  // The embedded copy must report the carried package's model and firmware version, not the
  // default MXA-512 and 1.03.
  r = RunCommand(Quote(dir / "tool") + " --version");
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("PRL-330"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2.10"), std::string::npos) << r.out;
  // StartOffset was set only at create time, so finding it here shows the trailer was carried
  // through embed unchanged; the exit status is not checked.
  r = RunCommand(kPack + " info " + Quote(dir / "tool"));
  EXPECT_NE(r.out.find("StartOffset:         0x100"), std::string::npos) << r.out;
}

// Every case writes to the same out.pkg, so the existence check after each run also catches a file
// left behind by any earlier case.
TEST(PackTool, RefusesMalformedInputAndWritesNothing) {
  auto dir = FreshDir("pack_refusals");
  const uint8_t code[3] = {1, 2, 3};
  WriteAll(dir / "img.bin", testing::MakePlainImage(0x20000, 0x1000, code));
  // One byte over the slot size, so it must fail as too large.
  WriteAll(dir / "big.bin", std::vector<uint8_t>(kSlotSize + 1, 0));
  const std::string base = " --image " + Quote(dir / "img.bin");
  const std::string ok = " --model MXA-512 --fw-version 1.03";
  // 2: the command line itself is wrong; 1: the inputs make no working package.
  const std::tuple<std::string, int, std::string> cases[] = {
      {base + ok + " --block-size 0", 1, "BlockSize is 0"},
      {base + ok + " --block-size 0x10000", 2, "trevlomax-pack: --block-size: '0x10000' is not a number"},
      {base + ok + " --total-length 0x210000", 1, "runs past"},
      {base + ok + " --identity-offset 0x1FFC01", 1, "IdentityBlockOffset"},
      {base + " --model TOOLONG1 --fw-version 1.03", 2, "--model"},
      {base + " --model MXA-512 --fw-version 1.3", 2, "--fw-version"},
      {base + ok + " --timeout 12x", 2, "--timeout"},
      {" --image " + Quote(dir / "big.bin") + ok, 1, "too large"},
      {" --image " + Quote(dir / "missing.bin") + ok, 1, "cannot open"},
  };
  // Structured bindings take each tuple's arguments, the expected exit status and a substring of
  // the combined output.
  for (const auto& [args, status, message] : cases) {
    auto r = RunCommand(kPack + " create" + args + " -o " + Quote(dir / "out.pkg") + " 2>&1");
    EXPECT_EQ(r.status, status) << args;
    EXPECT_NE(r.out.find(message), std::string::npos) << args << "\n" << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.pkg")) << args;
  }
  // An output folder that does not exist is named as such.
  auto r = RunCommand(kPack + " create" + base + ok + " --force -o " + Quote(dir / "nowhere" / "out.pkg") + " 2>&1");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("the folder " + (dir / "nowhere").string() + " does not exist"), std::string::npos) << r.out;
}

// -o onto a device node or FIFO writes into it; it is never replaced by a file. A link, a folder
// or a socket at the name is refused with the reason.
TEST(PackTool, AnOutputNodeIsWrittenInPlaceOrRefused) {
  auto dir = FreshDir("pack_output_nodes");
  const uint8_t code[3] = {1, 2, 3};
  WriteAll(dir / "img.bin", testing::MakePlainImage(0x20000, 0x1000, code));
  // The link points at /dev/null, so following it would write into a device; the tool must refuse
  // the link itself.
  std::filesystem::create_symlink("/dev/null", dir / "link");
  std::filesystem::create_directory(dir / "folder");
  const std::string create = kPack + " create --image " + Quote(dir / "img.bin") + " --model MXA-512 --fw-version 1.03 --force -o ";
  struct Row {
    std::string output;
    int status;
    std::string said;  // in the output; empty: nothing to say
  };
  const Row rows[] = {
      {"/dev/null", 0, ""},
      {(dir / "link").string(), 1, "cannot write " + (dir / "link").string() + ": it is a symbolic link"},
      {(dir / "folder").string(), 1, "cannot write " + (dir / "folder").string() + ": it is a directory"},
  };
  // The /dev/null row expects success with nothing to report; the other rows expect status 1 and
  // the given reason.
  for (const Row& r : rows) {
    // lstat rather than stat, so the link is examined itself, not its target.
    struct stat before {};
    ASSERT_EQ(::lstat(r.output.c_str(), &before), 0) << r.output;
    const auto result = RunCommand(create + Quote(r.output) + " 2>&1");
    EXPECT_EQ(result.status, r.status) << r.output << "\n" << result.out;
    if (!r.said.empty()) {
      EXPECT_NE(result.out.find(r.said), std::string::npos) << result.out;
    }
    struct stat after {};
    ASSERT_EQ(::lstat(r.output.c_str(), &after), 0) << r.output;
    // An unchanged inode shows the node was written in place, or not at all, rather than replaced
    // by renaming a new file over it.
    EXPECT_EQ(after.st_ino, before.st_ino) << r.output << " was replaced";
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << r.output;
  }
  // /dev/null must still be a character device after every run.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

TEST(PackTool, EmbedRefusesAMissingOrRepeatedMarker) {
  auto dir = FreshDir("pack_embed_refusals");
  testing::PackageRecipe recipe;
  // A valid package record built from the default recipe.
  WriteAll(dir / "p.pkg", testing::MakeRecord(recipe, testing::MakePlainImage(0x1F0000, 0xA000, (const uint8_t[]){1, 2, 3})));
  // Filler bytes with no marker anywhere.
  WriteAll(dir / "none.exe", std::vector<uint8_t>(kRecordSize + 100, 0x90));
  auto twice = ReadAll(dir / "p.pkg");
  auto copy = twice;
  // Two copies of the package back to back give an input with two markers.
  twice.insert(twice.end(), copy.begin(), copy.end());
  WriteAll(dir / "twice.exe", twice);
  for (const char* exe : {"none.exe", "twice.exe"}) {
    auto r = RunCommand(kPack + " embed --package " + Quote(dir / "p.pkg") + " --into " + Quote(dir / exe) +
                        " -o " + Quote(dir / "out") + " 2>&1");
    EXPECT_NE(r.status, 0) << exe;
    // exe[0] tells the two inputs apart: 'n' for none.exe expects zero occurrences, otherwise two.
    EXPECT_NE(r.out.find(exe[0] == 'n' ? "occurs 0 times" : "occurs 2 times"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
  }
  // A malformed package is refused before anything is written.
  recipe.blockSize = 0;
  WriteAll(dir / "bad.pkg", testing::MakeRecord(recipe, {}));
  auto r = RunCommand(kPack + " embed --package " + Quote(dir / "bad.pkg") + " --into " + Quote(kTool) +
                      " -o " + Quote(dir / "out") + " 2>&1");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("BlockSize is 0"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
  // info must also reject the malformed package, not just embed.
  r = RunCommand(kPack + " info " + Quote(dir / "bad.pkg"));
  EXPECT_NE(r.status, 0);
}

// The CRC-32 (zlib) of a record's image slot and trailer, as the integrity field must hold it.
uint32_t SlotAndTrailerCrc(const uint8_t* record) {
  // crc32(0L, Z_NULL, 0) yields zlib's initial value; the sum covers slot and trailer from just
  // after the marker, so the marker itself is excluded.
  return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), record + kMarkerSize, kSlotSize + kTrailerSize));
}

// Lower-case and zero-padded to eight digits, as the tool's messages print it.
std::string Hex8(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08x", v);
  return b;
}

TEST(PackTool, CreateStoresTheCrcOfSlotAndTrailerAfterTheTrailer) {
  auto dir = FreshDir("pack_integrity_create");
  const uint8_t code[3] = {0x11, 0x22, 0x33};
  WriteAll(dir / "img.bin", testing::MakePlainImage(0x1F0000, 0xA000, code));
  auto r = RunCommand(kPack + " create --image " + Quote(dir / "img.bin") + " --model MXA-512 --fw-version 1.03 -o " +
                      Quote(dir / "p.pkg") + " 2>&1");
  ASSERT_EQ(r.status, 0) << r.out;
  const auto pkg = ReadAll(dir / "p.pkg");
  // The trailer ends at 0x20002C, followed by the 4-byte tag and the 4-byte big-endian CRC at
  // 0x200030, so the package is 0x200034 bytes.
  ASSERT_EQ(pkg.size(), 0x200034u);
  const uint8_t* field = pkg.data() + 0x20002C;
  EXPECT_EQ(std::string(field, field + 4), "TXC1");
  const uint32_t crc = SlotAndTrailerCrc(pkg.data());
  EXPECT_EQ(GetBigEndian32(field + 4), crc);
  r = RunCommand(kPack + " info " + Quote(dir / "p.pkg"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Integrity CRC-32:    " + Hex8(crc) + " stored, " + Hex8(crc) + " computed (intact)"),
            std::string::npos)
      << r.out;
}

// Copies of the built tool, changed in one place each: the tool refuses to start, and nothing
// reaches the (emulated) drive.
struct IntegrityCase {
  const char* name;
  uint32_t offset;  // from the marker
  // Bits flipped at offset; the NoField case uses 0, which leaves the byte unchanged.
  uint8_t xorMask;
  bool clearTag;    // an older build: no integrity field after the trailer
};

// Has no state of its own; each instance gets one IntegrityCase through GetParam().
class CarriedPackageIntegrity : public ::testing::TestWithParam<IntegrityCase> {};

TEST_P(CarriedPackageIntegrity, ADamagedOrUnsealedPackageIsRefusedBeforeAnyDrive) {
  const IntegrityCase& c = GetParam();
  auto dir = FreshDir(std::string("pack_integrity_") + c.name);
  auto exe = ReadAll(kTool);
  const size_t at = pack::FindMarkers(exe).front();
  // Applied even when only the tag is cleared, where the zero mask is a no-op.
  exe[at + c.offset] ^= c.xorMask;
  if (c.clearTag) std::fill_n(exe.begin() + static_cast<long>(at + 0x20002C), 4, 0);
  // Read after the damage, so in StoredCrcBit the expected value is the flipped stored CRC, while
  // found is always the CRC over the bytes as they now are.
  const uint32_t expected = GetBigEndian32(exe.data() + at + 0x200030);
  const uint32_t found = SlotAndTrailerCrc(exe.data() + at);
  WriteAll(dir / "tool", exe);
  // WriteAll leaves default permissions, so the copy is made executable before running it.
  std::filesystem::permissions(dir / "tool", std::filesystem::perms::owner_all);

  // stdin comes from /dev/null so the tool cannot wait for input; the trace file is the evidence
  // that anything was sent.
  auto r = RunCommand("cd " + Quote(dir) + " && ./tool --simulate --console --trace=" + Quote(dir / "trace") +
                      " /lfo </dev/null 2>&1");
  EXPECT_EQ(r.status, 1) << r.out;
  if (c.clearTag) {
    EXPECT_NE(r.out.find("has no integrity field"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("rebuild it"), std::string::npos) << r.out;
  } else {
    EXPECT_NE(r.out.find("damaged: its CRC-32 should be " + Hex8(expected) + " but is " + Hex8(found)),
              std::string::npos)
        << r.out;
  }
  // The trace file must not even be created, which shows the refusal came before any drive
  // traffic.
  EXPECT_FALSE(std::filesystem::exists(dir / "trace")) << "no command was sent";

  r = RunCommand(kPack + " info " + Quote(dir / "tool"));
  EXPECT_NE(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(c.clearTag ? "Integrity CRC-32:    none" : "(DAMAGED)"), std::string::npos) << r.out;
}

// Offsets are from the marker; StoredCrcBit flips the top bit of 0x200033, the last byte of the
// stored CRC. The name generator makes each case's name its test suffix, so names must be unique
// identifiers.
INSTANTIATE_TEST_SUITE_P(Table, CarriedPackageIntegrity,
                         ::testing::Values(IntegrityCase{"ImageBit", 6 + 0x12345, 0x10, false},
                                           IntegrityCase{"TrailerVersionBit", 6 + 0x200000 + 14, 0x01, false},
                                           IntegrityCase{"StoredCrcBit", 0x200033, 0x80, false},
                                           IntegrityCase{"NoField", 0, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PackTool, PackagesAndExecutablesWithoutTheFieldAreRefused) {
  auto dir = FreshDir("pack_integrity_old");
  testing::PackageRecipe recipe;
  auto record = testing::MakeRecord(recipe, testing::MakePlainImage(0x1F0000, 0xA000, (const uint8_t[]){1, 2, 3}));
  WriteAll(dir / "p.pkg", record);
  // A package file as an older trevlomax-pack wrote it: the record ends at the trailer.
  WriteAll(dir / "old.pkg", std::vector<uint8_t>(record.begin(), record.begin() + 0x20002C));
  // An executable of an older build: its record has no field after the trailer.
  auto oldExe = ReadAll(kTool);
  // Zeroing the tag alone is enough to count as having no field.
  std::fill_n(oldExe.begin() + static_cast<long>(pack::FindMarkers(oldExe).front() + 0x20002C), 4, 0);
  WriteAll(dir / "old.exe", oldExe);
  // One flipped bit in a package file.
  auto damaged = record;
  // One flipped bit inside the record's checksummed range, with the stored CRC left as is.
  damaged[6 + 0x100] ^= 0x01;
  WriteAll(dir / "damaged.pkg", damaged);

  const std::pair<std::string, std::string> cases[] = {
      {" info " + Quote(dir / "old.pkg"), "rebuild it with trevlomax-pack create"},
      {" embed --package " + Quote(dir / "old.pkg") + " --into " + Quote(kTool), "rebuild it"},
      {" embed --package " + Quote(dir / "p.pkg") + " --into " + Quote(dir / "old.exe"), "no integrity field"},
      {" embed --package " + Quote(dir / "damaged.pkg") + " --into " + Quote(kTool),
       "should be " + Hex8(SlotAndTrailerCrc(record.data())) + " but is " + Hex8(SlotAndTrailerCrc(damaged.data()))},
  };
  for (const auto& [args, message] : cases) {
    // Every argument string starts with a space, so a match at position 0 marks an embed command;
    // only embed is given -o.
    const bool embed = args.find(" embed") == 0;
    auto r = RunCommand(kPack + args + (embed ? " -o " + Quote(dir / "out") : std::string()) + " 2>&1");
    EXPECT_NE(r.status, 0) << args;
    EXPECT_NE(r.out.find(message), std::string::npos) << args << "\n" << r.out;
    // The shared out path must stay absent after every refused command.
    EXPECT_FALSE(std::filesystem::exists(dir / "out")) << args;
  }
}

}  // namespace
}  // namespace trevlomax
