// JSON descriptions of emulated drives: what they set, and the message for a bad file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/virtual_clock.h"
#include "simulator/drive_json.h"
#include "simulator/emulated_factory.h"
#include "simulator/emulated_transport.h"
#include "support/test_package.h"

namespace trevlomax {
namespace {

namespace fs = std::filesystem;
using emulated::DriveDescription;
using emulated::Fault;
using emulated::JsonSource;
using emulated::ParseDriveSet;

// A package record built from the default recipe with its identity at 0xA000. It serves as the
// carried package for "expect": "carried".
struct Carried {
  Carried() {
    const uint8_t code[3] = {0x4D, 0x58, 0x12};
    record = testing::MakeRecord(testing::PackageRecipe{}, testing::MakePlainImage(0x1F0000, 0xA000, code));
  }
  PackageView View() const { return PackageView{record.data()}; }
  std::vector<uint8_t> record;
};

// Every error message starts with the source name "drives.json". With `carried` left null, a
// carried expectation has nothing to resolve against.
std::optional<std::vector<DriveDescription>> Parse(const std::string& text, std::string& error,
                                                   const PackageView* carried = nullptr) {
  JsonSource source;
  source.name = "drives.json";
  source.carried = carried;
  return ParseDriveSet(text, source, error);
}

// Creates the directory under the build's test temporary path; calling it again when the directory
// exists is harmless.
fs::path TempDir() {
  fs::path dir = fs::path(TREVLOMAX_TEST_TMP) / "emulated_json";
  fs::create_directories(dir);
  return dir;
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  // Writes the raw bytes, and writes nothing when the vector is empty.
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One drive that uses every drive field and six faults covering each fault type the test checks.
// The checks below confirm how each JSON spelling maps onto the description.
TEST(EmulatedJson, DriveFieldsAndFaults) {
  Carried carried;
  const PackageView view = carried.View();
  std::string error;
  const auto drives = Parse(R"({"drives": [
    {"adapter": 1, "target": "0x0A", "lun": 0, "peripheral_type": 5, "vendor": "ACME", "product": "DVD-RW MXA-512",
     "revision": "1.02", "inquiry_36_41": "01:02:03:04:05:06", "state": "boot", "boot_marker": "SAFE",
     "vendor_inquiry": true, "vendor_command": false, "enforce_timeouts": true, "compat_code": "4d b2 58 a7 12 ed",
     "update": {"expect": "carried", "unit_attentions": 4, "not_ready": 2, "activation_seconds": 30},
     "faults": [
       {"type": "fail", "command": "write_buffer", "mode": 6, "nth": 3, "times": 0, "sense": "4/44/0a"},
       {"type": "fail", "command": 18, "sense": "none"},
       {"type": "delay", "command": "vendor_commit", "seconds": 95},
       {"type": "refuse_timeout", "nth": 2},
       {"type": "delay", "command": "write_buffer", "milliseconds": 40},
       {"type": "drop_off", "after": 7}]}]})",
                            error, &view);
  ASSERT_TRUE(drives) << error;
  ASSERT_EQ(drives->size(), 1u);
  const DriveDescription& d = (*drives)[0];
  EXPECT_EQ(d.adapter, 1);
  // Hex text "0x0A" is accepted where a number is expected and gives 10.
  EXPECT_EQ(d.target, 10);
  EXPECT_EQ(d.vendor, "ACME");
  // The colon-separated bytes land in the six standard INQUIRY bytes from 36 to 41.
  EXPECT_EQ(d.standardBytes36, (std::array<uint8_t, 6>{1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(d.bootState);
  // The "SAFE" marker text maps to BootMarker::Product, the marker that shows "SAFE" in the
  // product field.
  EXPECT_EQ(d.bootMarker, emulated::BootMarker::Product);
  EXPECT_TRUE(d.vendorInquiry);
  EXPECT_FALSE(d.vendorCommand);
  EXPECT_TRUE(d.enforceTimeouts);
  // The spaced hex code fills page 7 bytes 122 through 127; the first and last bytes are checked.
  EXPECT_EQ(d.page7[122], 0x4D);
  EXPECT_EQ(d.page7[127], 0xED);
  ASSERT_TRUE(d.update.expect);
  EXPECT_EQ(d.update.expect->geometry.family, emulated::DriveFamily::D);
  // A carried expectation takes both the family and the new revision from the carried package.
  EXPECT_EQ(d.update.newRevision, "1.03") << "the carried package's version";
  EXPECT_EQ(d.update.unitAttentions, 4u);
  EXPECT_EQ(d.update.notReady, 2u);
  EXPECT_EQ(d.update.activationSeconds, 30u);
  ASSERT_EQ(d.faults.size(), 6u);
  // "write_buffer" becomes opcode 0x3B, and `mode` becomes the sub value.
  EXPECT_EQ(d.faults[0].kind.opcode, 0x3B);
  EXPECT_EQ(d.faults[0].kind.sub, 6);
  EXPECT_EQ(d.faults[0].times, 0u);
  EXPECT_EQ(d.faults[0].sense->ascq, 0x0A);
  // A decimal 18 is the same kind as the named "inquiry" command, 0x12. "none" leaves the sense
  // empty.
  EXPECT_EQ(d.faults[1].kind.opcode, 0x12);
  EXPECT_FALSE(d.faults[1].sense);
  EXPECT_EQ(d.faults[2].type, Fault::Type::Delay);
  // "vendor_commit" names opcode 0xF3 with sub-command 0x80.
  EXPECT_EQ(d.faults[2].kind.sub, 0x80);
  EXPECT_EQ(d.faults[3].type, Fault::Type::RefuseTimeout);
  EXPECT_EQ(d.faults[5].after, 7u);
  // Milliseconds alone leave seconds at 0. A delay must carry seconds only when milliseconds are
  // absent, as the delayWithoutSeconds case shows.
  EXPECT_EQ(d.faults[4].milliseconds, 40u);
  EXPECT_EQ(d.faults[4].seconds, 0u);
  EXPECT_EQ(d.faults[2].seconds, 95u);
}

// `name` doubles as the generated test name and picks the one case that parses without a carried
// package.
struct BadCase {
  const char* name;
  const char* json;
  const char* message;  // the whole message after "drives.json: "
};

class BadJson : public ::testing::TestWithParam<BadCase> {};

// The error must match exactly, prefix included, so any change of wording breaks the case.
TEST_P(BadJson, NamesFileFieldAndProblem) {
  Carried carried;
  const PackageView view = carried.View();
  std::string error;
  const auto parsed = Parse(GetParam().json, error, std::string(GetParam().name) == "noCarriedPackage" ? nullptr : &view);
  EXPECT_FALSE(parsed);
  EXPECT_EQ(error, std::string("drives.json: ") + GetParam().message);
}

// Concatenates a minimal valid drive with the extra text, so `extra` must start with a comma. For
// example, DRIVE(R"(, "lun": -1)") gives {"drives": [{"adapter": 0, "target": 0, "lun": -1}]}.
#define DRIVE(extra) R"({"drives": [{"adapter": 0, "target": 0)" extra "}]}"
// The cases pin the ranges the parser enforces: lun up to 255, peripheral_type up to 31, nth from
// 1, and at most two hex digits for sense byte 2. They also show that fields of another fault type
// are rejected as unknown. Each case name must be unique and valid as a test name.
INSTANTIATE_TEST_SUITE_P(
    Emulated, BadJson,
    ::testing::Values(
        BadCase{"unknownTopField", R"({"drives": [], "drive": 1})", "/drive: unknown field (known here: comment, drives, tool_faults)"},
        BadCase{"missingDrives", "{}", "/drives: missing (required)"},
        BadCase{"drivesNotList", R"({"drives": {}})", "/drives: expected a list of drives, got an object"},
        BadCase{"rootNotObject", "[]", "(top level): expected an object, got a list"},
        BadCase{"missingTarget", R"({"drives": [{"adapter": 0}]})", "/drives/0/target: missing (required)"},
        BadCase{"adapterText", DRIVE(R"(, "lun": "one")"),
                "/drives/0/lun: expected a whole number from 0 to 255 (or hex text like \"0x1F\"), got \"one\""},
        BadCase{"typeTooLarge", DRIVE(R"(, "peripheral_type": 32)"),
                "/drives/0/peripheral_type: expected a whole number from 0 to 31 (or hex text like \"0x1F\"), got 32"},
        BadCase{"negative", DRIVE(R"(, "lun": -1)"),
                "/drives/0/lun: expected a whole number from 0 to 255 (or hex text like \"0x1F\"), got -1"},
        BadCase{"vendorTooLong", DRIVE(R"(, "vendor": "TREVLO-CO")"),
                "/drives/0/vendor: \"TREVLO-CO\" has 9 characters; the INQUIRY field holds 8"},
        BadCase{"productTooLong", DRIVE(R"(, "product": "DVD-RW MXA-512 XX")"),
                "/drives/0/product: \"DVD-RW MXA-512 XX\" has 17 characters; the INQUIRY field holds 16"},
        BadCase{"revisionTooLong", DRIVE(R"(, "revision": "1.023")"),
                "/drives/0/revision: \"1.023\" has 5 characters; the INQUIRY field holds 4"},
        BadCase{"revisionNotText", DRIVE(R"(, "revision": 1.02)"), "/drives/0/revision: expected a text, got a fraction"},
        BadCase{"nonAscii", DRIVE(R"(, "vendor": "TR\u00c9VLO")"),
                "/drives/0/vendor: only printable ASCII characters fit the INQUIRY field (other bytes: {\"hex\": \"...\"})"},
        BadCase{"codeFiveBytes", DRIVE(R"(, "compat_code": "4db258a712")"), "/drives/0/compat_code: expected 6 bytes, got 5"},
        BadCase{"codeSevenBytes", DRIVE(R"(, "compat_code": "4db258a712ed00")"),
                "/drives/0/compat_code: expected 6 bytes, got 7"},
        BadCase{"codeOddDigits", DRIVE(R"(, "compat_code": "4db258a712e")"), "/drives/0/compat_code: an odd number of hex digits"},
        BadCase{"codeNotHex", DRIVE(R"(, "compat_code": "4db258a712eg")"),
                "/drives/0/compat_code: expected bytes in hex (two digits each, like \"4d b2 58 a7 12 ed\"), found \"g\""},
        BadCase{"codeAsList", DRIVE(R"(, "compat_code": [77, 178])"), "/drives/0/compat_code: expected a text, got a list"},
        BadCase{"page7Short", DRIVE(R"(, "page7": "00")"), "/drives/0/page7: expected 128 bytes, got 1"},
        BadCase{"badState", DRIVE(R"(, "state": "asleep")"), "/drives/0/state: \"asleep\" is not one of \"running\", \"boot\""},
        BadCase{"boolAsText", DRIVE(R"(, "vendor_inquiry": "yes")"), "/drives/0/vendor_inquiry: expected true or false, got a text"},
        BadCase{"duplicateAddress", R"({"drives": [{"adapter": 0, "target": 0}, {"adapter": 0, "target": 0}]})",
                "/drives/1: adapter 0 target 0 lun 0 is already taken by /drives/0"},
        BadCase{"unknownUpdateField", DRIVE(R"(, "update": {"unit_attention": 1})"),
                "/drives/0/update/unit_attention: unknown field (known here: expect, new_revision, unit_attentions, "
                "not_ready, activation_seconds)"},
        BadCase{"noCarriedPackage", DRIVE(R"(, "update": {"expect": "carried"})"),
                "/drives/0/update/expect: there is no carried package here"},
        BadCase{"expectWord", DRIVE(R"(, "update": {"expect": "package"})"),
                "/drives/0/update/expect: \"package\" is not one of \"carried\""},
        BadCase{"expectWithoutRevision", DRIVE(R"(, "update": {"expect": {"family": "C", "crc32": "01020304"}})"),
                "/drives/0/update/new_revision: missing (required with this \"expect\")"},
        BadCase{"expectBadFamily", DRIVE(R"(, "update": {"expect": {"family": "F"}, "new_revision": "1.03"})"),
                "/drives/0/update/expect/family: \"F\" is not one of \"A\", \"B\", \"C\", \"D\", \"E\""},
        BadCase{"expectBlockSizeZero", DRIVE(R"(, "update": {"expect": {"family": "A", "total_length": 100}, "new_revision": "1.03"})"),
                "/drives/0/update/expect: block size is 0"},
        BadCase{"expectPastImage",
                DRIVE(R"(, "update": {"expect": {"family": "E", "total_length": "0x300000", "block_size": "0x8000"}, "new_revision": "1.03"})"),
                "/drives/0/update/expect: the layout reads past the 2 MiB image"},
        BadCase{"expectCrcShort", DRIVE(R"(, "update": {"expect": {"family": "C", "crc32": "0102"}, "new_revision": "1.03"})"),
                "/drives/0/update/expect/crc32: expected 4 bytes, got 2"},
        BadCase{"expectPackageAndFamily", DRIVE(R"(, "update": {"expect": {"package": "x.pkg", "family": "C"}})"),
                "/drives/0/update/expect/family: not allowed with \"package\" (the package gives it)"},
        BadCase{"expectMissingImage",
                DRIVE(R"(, "update": {"expect": {"family": "C", "image": "/nonexistent/x.img"}, "new_revision": "1.03"})"),
                "/drives/0/update/expect/image: \"/nonexistent/x.img\" is not a readable file"},
        BadCase{"faultsNotList", DRIVE(R"(, "faults": {})"), "/drives/0/faults: expected a list of faults, got an object"},
        BadCase{"faultType", DRIVE(R"(, "faults": [{"type": "explode"}])"),
                "/drives/0/faults/0/type: \"explode\" is not one of \"fail\", \"short\", \"throw\", \"delay\", "
                "\"refuse_timeout\", \"drop_off\""},
        BadCase{"failWithoutSense", DRIVE(R"(, "faults": [{"type": "fail", "command": "inquiry"}])"),
                "/drives/0/faults/0/sense: missing (required)"},
        BadCase{"badSense", DRIVE(R"(, "faults": [{"type": "fail", "command": "inquiry", "sense": "3/0c"}])"),
                "/drives/0/faults/0/sense: \"3/0c\" is not \"none\" or sense byte 2/ASC/ASCQ in hex like \"3/0c/00\" or "
                "\"26/29/00\""},
        BadCase{"senseByte2TooLarge", DRIVE(R"(, "faults": [{"type": "fail", "command": "inquiry", "sense": "100/00/00"}])"),
                "/drives/0/faults/0/sense: \"100/00/00\" is not \"none\" or sense byte 2/ASC/ASCQ in hex like \"3/0c/00\" or "
                "\"26/29/00\""},
        BadCase{"modeOnInquiry", DRIVE(R"(, "faults": [{"type": "fail", "command": "inquiry", "mode": 5, "sense": "none"}])"),
                "/drives/0/faults/0/mode: only WRITE BUFFER (0x3B) has a mode"},
        BadCase{"nthZero", DRIVE(R"(, "faults": [{"type": "refuse_timeout", "nth": 0}])"),
                "/drives/0/faults/0/nth: expected a whole number from 1 to 4294967295 (or hex text like \"0x1F\"), got 0"},
        BadCase{"fieldOfOtherType", DRIVE(R"(, "faults": [{"type": "drop_off", "after": 3, "seconds": 5}])"),
                "/drives/0/faults/0/seconds: unknown field (known here: type, after)"},
        BadCase{"delayWithoutSeconds", DRIVE(R"(, "faults": [{"type": "delay", "command": "test_unit_ready"}])"),
                "/drives/0/faults/0/seconds: missing (required)"}),
    [](const auto& info) { return std::string(info.param.name); });
#undef DRIVE

// Cases whose message is long or comes from the JSON library: the start is what matters.
TEST(EmulatedJson, MessagesWithAListOrAPosition) {
  std::string error;
  // An unterminated list is a JSON syntax error. rfind(prefix, 0) == 0 checks that the message
  // starts with the prefix.
  EXPECT_FALSE(Parse("{\"drives\": [", error));
  EXPECT_EQ(error.rfind("drives.json: not valid JSON: ", 0), 0u) << error;
  EXPECT_NE(error.find("line 1"), std::string::npos) << error;
  EXPECT_FALSE(Parse(R"({"drives": [{"adapter": 0, "target": 0, "firmware": "1.02"}]})", error));
  // Only the start of the known-field list is fixed, so adding fields does not break this check.
  EXPECT_EQ(error.rfind("drives.json: /drives/0/firmware: unknown field (known here: adapter, target, ", 0), 0u) << error;
  EXPECT_FALSE(Parse(R"({"drives": [{"adapter": 0, "target": 0, "faults": [{"type": "fail", "command": "read", "sense": "none"}]}]})", error));
  EXPECT_EQ(error.rfind("drives.json: /drives/0/faults/0/command: \"read\" is not a command name (inquiry, ", 0), 0u) << error;
}

// Relative "package" and "image" paths resolve against the description file's directory, not the
// working directory.
TEST(EmulatedJson, FilesRelativeToTheDescription) {
  const fs::path dir = TempDir() / "files";
  fs::create_directories(dir);
  Carried carried;
  WriteBytes(dir / "package.pkg", carried.record);
  WriteBytes(dir / "small.img", {1, 2, 3});
  {
    std::ofstream out(dir / "drives.json");
    out << R"({"drives": [
      {"adapter": 0, "target": 0, "update": {"expect": {"package": "package.pkg"}}},
      {"adapter": 0, "target": 1, "update": {"expect": {"family": "C", "image": "small.img"}, "new_revision": "2.00"}}]})";
  }
  std::string error;
  const auto drives = emulated::ReadDriveSetFile((dir / "drives.json").string(), nullptr, error);
  ASSERT_TRUE(drives) << error;
  const auto& pkgExpect = *(*drives)[0].update.expect;
  EXPECT_EQ(pkgExpect.geometry.family, emulated::DriveFamily::D);
  EXPECT_EQ(pkgExpect.geometry.totalLength, 0x1F0000u);
  EXPECT_EQ((*drives)[0].update.newRevision, "1.03");
  const auto& imgExpect = *(*drives)[1].update.expect;
  // A 3-byte image is padded with zeros to kSlotSize: byte 2 keeps 3 and byte 3 is 0.
  ASSERT_EQ(imgExpect.image.size(), kSlotSize) << "padded like the image slot";
  EXPECT_EQ(imgExpect.image[2], 3);
  EXPECT_EQ(imgExpect.image[3], 0);

  WriteBytes(dir / "short.pkg", {1, 2, 3});
  {
    std::ofstream out(dir / "bad.json");
    out << R"({"drives": [{"adapter": 0, "target": 0, "update": {"expect": {"package": "short.pkg"}}}]})";
  }
  // A package file of the wrong size is rejected. When read from a file, the message prefix is the
  // file's full path instead of "drives.json".
  EXPECT_FALSE(emulated::ReadDriveSetFile((dir / "bad.json").string(), nullptr, error));
  EXPECT_EQ(error, (dir / "bad.json").string() +
                       ": /drives/0/update/expect/package: a package file holds 2097204 bytes, this one 3");
}

TEST(EmulatedJson, FactoryStartsNothingOnABadFile) {
  Carried carried;
  VirtualClock clock;
  const fs::path dir = TempDir();
  {
    std::ofstream out(dir / "bad-vendor.json");
    out << R"({"drives": [{"adapter": 0, "target": 0, "vendor": "TOO LONG VENDOR"}]})";
  }
  std::string error;
  // On a bad description the factory returns nullptr and passes the parser's message through.
  EXPECT_EQ(MakeEmulatedTransport((dir / "bad-vendor.json").string(), carried.View(), clock, error), nullptr);
  EXPECT_NE(error.find("bad-vendor.json: /drives/0/vendor: \"TOO LONG VENDOR\" has 15 characters"), std::string::npos)
      << error;
  EXPECT_EQ(MakeEmulatedTransport((dir / "missing.json").string(), carried.View(), clock, error), nullptr);
  EXPECT_EQ(error, (dir / "missing.json").string() + ": no such file");

  // Cleared first, so the emptiness check proves that the empty-path case writes no message.
  error.clear();
  // An empty path builds the default set: one drive at address 0x0000, made from the carried
  // package at the older revision 1.02.
  auto transport = MakeEmulatedTransport("", carried.View(), clock, error);
  ASSERT_NE(transport, nullptr);
  EXPECT_TRUE(error.empty());
  // The cast reaches Drive(), which the transport's base interface does not offer.
  auto* emulatedTransport = dynamic_cast<emulated::EmulatedTransport*>(transport.get());
  ASSERT_NE(emulatedTransport, nullptr);
  ASSERT_NE(emulatedTransport->Drive(0x0000), nullptr);
  EXPECT_EQ(emulatedTransport->Drive(0x0000)->Revision(), "1.02");
}

TEST(EmulatedJson, DocumentedExamplesAreValid) {
  Carried carried;
  VirtualClock clock;
  const fs::path examples = fs::path(TREVLOMAX_SOURCE_DIR) / "docs" / "examples" / "emulated";
  int seen = 0;
  // Only .json files count. `seen` keeps an example directory with no such files from passing
  // without any checks.
  for (const auto& entry : fs::directory_iterator(examples)) {
    if (entry.path().extension() != ".json") continue;
    ++seen;
    std::string error;
    EXPECT_NE(MakeEmulatedTransport(entry.path().string(), carried.View(), clock, error), nullptr) << error;
  }
  EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace trevlomax
