// trevlomax-pack as the vendor's checker: its command-line conventions, the packages `create`
// refuses (one row per rule) and those it writes, what `info` says the tool will send, and the
// README's compress recipe run as written against an emulated drive.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "core/bytes.h"
#include "core/version.h"
#include "member_image.h"
#include "models/model_table.h"
#include "pack_file.h"
#include "package/member_header.h"
#include "support/programs.h"
#include "support/run_process.h"
#include "support/test_package.h"

namespace trevlomax {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Reads through the pack tool's own reader with its size cap and drops the error text. A missing,
// unreadable or oversized file comes back as an empty vector, so a size check such as
// `ReadAll(...).size() == kRecordSize` fails instead of throwing.
std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::string error;
  auto data = pack::ReadFile(p.string(), pack::kMaxPackageOrExecutable, error);
  return data ? *data : std::vector<uint8_t>{};
}

// The stream is a temporary, so it is flushed and closed at the end of this statement. Any
// existing file is truncated, and the next line can read the complete file.
void WriteAll(const fs::path& p, const std::vector<uint8_t>& data) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// --- Conventions -------------------------------------------------------------------------------

TEST(PackConventions, VersionUsageErrorsAndTheProgramName) {
  // The output must be exactly "trevlomax-pack ", the version and one newline, with nothing else
  // on stdout or stderr.
  auto r = RunCommand(kPack + " --version 2>&1");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("trevlomax-pack ") + kVersion + "\n");

  // `args` is appended straight after the program path, so every non-empty entry starts with a
  // space.
  struct Case {
    const char* args;
    int status;
    const char* says;
  };
  // Usage errors end with 2 and help with 0. `says` is a fragment that must appear somewhere in
  // the merged output, not the whole message.
  const Case cases[] = {
      {"", 2, "A subcommand is required"},
      {" frobnicate", 2, "unknown subcommand 'frobnicate'"},
      {" create --image i --model M -o o --bogus", 2, "trevlomax-pack: unknown option '--bogus' for create"},
      {" create --image i --modle M --fw-version 1.03 -o o", 2,
       "trevlomax-pack: unknown option '--modle' for create; did you mean --model?"},
      {" create --image i --model M -o o", 2, "trevlomax-pack: --fw-version is required"},
      {" info", 2, "PACKAGE is required"},
      {" --help", 0, "Usage: trevlomax-pack"},
      {" create --help", 0, "--fw-version"},
  };
  // This is the folder of the built program. No message may contain it, so usage text must name
  // the program by its plain name rather than by the path it was started from.
  const std::string buildDir = fs::path(kPack).parent_path().string();
  for (const Case& c : cases) {
    r = RunCommand(kPack + c.args + " 2>&1");
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
    EXPECT_TRUE(Has(r.out, c.says)) << c.args << "\n" << r.out;
    EXPECT_FALSE(Has(r.out, buildDir)) << "usage names the build path: " << c.args << "\n" << r.out;
  }
}

TEST(PackConventions, CreateTakesTheFirmwareVersionByItsNewAndItsOldName) {
  auto dir = FreshDir("pack_fw_version");
  WriteAll(dir / "img", testing::MakePlainImage(0x1F0000, 0xA000, (const uint8_t[]){1, 2, 3}));
  for (const char* option : {"--fw-version", "--version"}) {
    // Removing the file first means a record left by the previous spelling cannot let this pass
    // succeed.
    fs::remove(dir / "p.pkg");
    auto r = RunCommand(kPack + " create --image " + Quote(dir / "img") + " --model PRL-330 " + option +
                        " 2.10 -o " + Quote(dir / "p.pkg") + " 2>&1");
    ASSERT_EQ(r.status, 0) << option << "\n" << r.out;
    // Only the old spelling triggers the note that points to the new name; the new spelling must
    // stay silent.
    EXPECT_EQ(std::string(option) == "--version", Has(r.out, "now --fw-version")) << r.out;
    const auto pkg = ReadAll(dir / "p.pkg");
    // A written package is exactly one record.
    ASSERT_EQ(pkg.size(), kRecordSize);
    EXPECT_EQ(PackageView{pkg.data()}.FirmwareVersion(), "2.10") << option;
  }
  // With neither spelling the option is missing, which is a usage error (2), not a refusal (1).
  auto r = RunCommand(kPack + " create --image " + Quote(dir / "img") + " --model PRL-330 -o " +
                      Quote(dir / "q.pkg") + " 2>&1");
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Has(r.out, "--fw-version is required")) << r.out;
}

// --- Inputs ------------------------------------------------------------------------------------

pack::SampleImageRecipe SampleRecipe(uint32_t size, uint32_t checksumLength, std::array<uint8_t, 3> code, uint32_t seed = 7) {
  // The three code bytes are copied into the recipe's array. `seed` defaults to 7, so two calls
  // with equal arguments describe equal images.
  pack::SampleImageRecipe recipe;
  recipe.size = size;
  recipe.checksumLength = checksumLength;
  std::copy(code.begin(), code.end(), recipe.code);
  recipe.seed = seed;
  return recipe;
}

// Two variants (codes 11,22,33 and 44,55,66) whose check word sits at `checksumLength`.
std::vector<uint8_t> Compressed(uint32_t size, uint32_t checksumLength) {
  // The member for code 11,22,33 gets digits "06" and the one for 44,55,66 gets "07" ('6' + i).
  // These are the versions 6 and 7 that the later expectations and warnings name.
  std::vector<pack::Variant> variants(2);
  const std::array<std::array<uint8_t, 3>, 2> codes = {{{0x11, 0x22, 0x33}, {0x44, 0x55, 0x66}}};
  for (size_t i = 0; i < 2; ++i) {
    std::copy(codes[i].begin(), codes[i].end(), variants[i].code);
    variants[i].digits[0] = '0';
    variants[i].digits[1] = static_cast<char>('6' + i);
    // Each variant has its own seed (100 and 101), so the two members hold different data. Both
    // get the same size and check-word position.
    variants[i].image = pack::MakeSampleImage(SampleRecipe(size, checksumLength, codes[i], 100 + static_cast<uint32_t>(i)));
  }
  std::string error;
  // An empty result means the build failed; `error` then says why, and the empty image is still
  // returned.
  auto image = pack::BuildCompressedImage(variants, error);
  EXPECT_FALSE(image.empty()) << error;
  return image;
}

std::vector<uint8_t> MakeInput(const std::string& name) {
  // Each name maps to fixed content. d.img has its check word at 0x170000, a.img at 0x1A0000, and
  // the two use different codes.
  if (name == "d.img") return pack::MakeSampleImage(SampleRecipe(0x1F0000, 0x170000, {0x4D, 0x58, 0x12}));
  if (name == "a.img") return pack::MakeSampleImage(SampleRecipe(0x1F0000, 0x1A0000, {0x11, 0x22, 0x33}));
  if (name == "nocode.img") {
    auto image = pack::MakeSampleImage(SampleRecipe(0x1F0000, 0x170000, {0x4D, 0x58, 0x12}));
    // The compatibility code starts at 0xA000 + 1018, with each code byte followed by its
    // complement. For code 4D,58,12 the bytes are 4d b2 58 a7 12 ed. Byte 1019 holds b2, and after
    // the xor it holds 4d, which is no longer 0xFF minus 0x4D.
    image[0xA000 + 1019] ^= 0xFF;  // the first complement no longer matches its code byte
    return image;
  }
  // Both members carry their check word at 0x1A0000, the length family A verifies.
  if (name == "good.lzi") return Compressed(0x1A0000, 0x1A0000);
  // The check word sits at 0x170000, so the sum over 0x1A0000 bytes is not zero. This is the input
  // behind the "checksum over 0x1A0000 bytes" refusal and problem.
  if (name == "wrongsum.lzi") return Compressed(0x1A0000, 0x170000);
  if (name == "broken.lzi") {
    auto image = Compressed(0x1A0000, 0x1A0000);
    // The decoded-size field of the first member header is overwritten big-endian. The image stays
    // the same length, but that member now claims 0x300000 decoded bytes.
    PutBigEndian32(image.data() + member_header::DecodedSize, 0x300000);  // more than any decoded image
    return image;
  }
  // Every other name, "empty.img" among them, gives an empty file.
  return {};  // empty.img
}

// The input files the tables refer to, made when a test first needs one (in a folder of this
// process: ctest runs the cases side by side).
fs::path Input(const std::string& name) {
  // The folder is made once per process, on first use, and its name carries the process id so
  // concurrent test processes never share inputs.
  static const fs::path dir = FreshDir("pack_checker_inputs_" + std::to_string(::getpid()));
  const fs::path file = dir / name;
  // An existing file is kept, so every test in this process sees the same bytes for a name.
  if (!fs::exists(file)) WriteAll(file, MakeInput(name));
  return file;
}

std::string In(const char* name) { return Quote(Input(name)); }

// "@name" in a row's arguments stands for that input file (made when the first test runs).
std::string WithInputs(const std::string& args) {
  // Example: "--image @d.img --model X". At '@', `end` is the index of the space after "d.img", so
  // the name is "d.img" and its quoted path is appended. `i` moves to end - 1 so the loop's ++
  // lands on that space, which is then copied as usual. A name at the very end runs to the end of
  // the string.
  std::string out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != '@') {
      out += args[i];
      continue;
    }
    const size_t end = args.find(' ', i);
    out += Quote(Input(args.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1)));
    i = end == std::string::npos ? args.size() : end - 1;
  }
  return out;
}

// --- create: refusals and passes --------------------------------------------------------------

struct Refusal {
  // `name` is used both as the test's name and as part of its folder name.
  const char* name;
  std::string args;  // after "create"
  const char* says;
  // It is false only where the refused input is the empty image file itself, since only that
  // file's size shows the fault.
  bool infoSees = true;  // false: only the image file tells (its size)
};

class CreateRefuses : public ::testing::TestWithParam<Refusal> {};

// Each rule is checked three ways. Without --force, create exits 1 with the finding, a "to fix: "
// hint and a mention of --force, and writes no file. With --force it writes one record but still
// prints the finding. Then info reports the same finding and also exits 1.
TEST_P(CreateRefuses, WithWhatAndHowToFixUnlessForced) {
  const Refusal& c = GetParam();
  const auto dir = FreshDir(std::string("pack_refuses_") + c.name);
  const std::string create = kPack + " create " + WithInputs(c.args) + " -o " + Quote(dir / "p.pkg");
  auto r = RunCommand(create + " 2>&1");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, c.says)) << r.out;
  EXPECT_TRUE(Has(r.out, "to fix: ")) << r.out;
  EXPECT_TRUE(Has(r.out, "--force")) << r.out;
  // A refusal must not leave a partial or complete package behind.
  EXPECT_FALSE(fs::exists(dir / "p.pkg"));

  r = RunCommand(create + " --force 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, c.says)) << r.out;
  // The forced package still has the exact record size.
  EXPECT_EQ(ReadAll(dir / "p.pkg").size(), kRecordSize);
  // info names the same problem and does not end well.
  if (!c.infoSees) return;
  r = RunCommand(kPack + " info " + Quote(dir / "p.pkg"));
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r.out, c.says)) << r.out;
}

// One row per rule create enforces. Each row's arguments follow "create" and use "@name" inputs,
// and its text is a fragment of the message.
INSTANTIATE_TEST_SUITE_P(
    OneRowPerRule, CreateRefuses,
    ::testing::Values(
        Refusal{"ModelInNoFamily", "--image @d.img --model FOO-123 --fw-version 1.03",
                "is in no model family"},
        Refusal{"VersionNotComparable", "--image @d.img --model MXA-512 --fw-version abcd",
                "is not a digit, a separator and two digits"},
        Refusal{"EmptyImage", "--image @empty.img --model MXA-512 --fw-version 1.03",
                "the image is empty", false},
        Refusal{"TotalLengthBelowOneBlock",
                "--image @a.img --model CYG-903 --fw-version 1.03 --total-length 0x1000",
                "is smaller than one block"},
        Refusal{"NoValidCompatCode", "--image @nocode.img --model MXA-512 --fw-version 1.03",
                "holds no valid compatibility code"},
        Refusal{"MemberDoesNotDecode", "--image @broken.lzi --model CYG-903 --fw-version 1.07",
                "does not decode"},
        Refusal{"MemberChecksumFailsAtTheFamilyLength",
                "--image @wrongsum.lzi --model CYG-903 --fw-version 1.07",
                "the checksum over 0x1A0000 bytes is not zero"},
        Refusal{"CommandTimeoutZero", "--image @d.img --model MXA-512 --fw-version 1.03 --timeout 0",
                "CommandTimeout is 0"},
        Refusal{"CompressedForAFamilyThatNeverDecodes",
                "--image @good.lzi --model GNO-65C --fw-version 1.07", "never decodes"},
        Refusal{"MemberBeyondTheSearch",
                "--image @good.lzi --model CYG-903 --fw-version 1.07 --total-length 0x8000",
                "the search never reaches them"}),
    [](const auto& info) { return std::string(info.param.name); });

// The text after each "Warning:" label of info's report, in order.
std::vector<std::string> InfoWarnings(const std::string& report) {
  // Collects the text after each line-leading "Warning:", skipping the spaces after the label. For
  // example "Warning:   member #1 ..." gives "member #1 ...", and a line holding only the label
  // gives "".
  std::vector<std::string> warnings;
  std::istringstream lines(report);
  const std::string label = "Warning:";
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(label, 0) != 0) continue;
    const size_t text = line.find_first_not_of(' ', label.size());
    warnings.push_back(text == std::string::npos ? "" : line.substr(text));
  }
  return warnings;
}

TEST(CreateWarns, WhenTotalLengthLeavesPartOfADecodedMemberUnsent) {
  const auto dir = FreshDir("pack_warns_unsent");
  // With TotalLength 0x100000 = 1048576 and members that decode to 0x1A0000 = 1703936 bytes, each
  // member is only partly sent.
  auto r = RunCommand(kPack + " create --image " + In("good.lzi") +
                      " --model CYG-903 --fw-version 1.07 --total-length 0x100000 -o " + Quote(dir / "p.pkg") +
                      " 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  // Family A sends TotalLength bytes of the decoded member: 0x100000 = 1048576 of each member's
  // 0x1A0000 = 1703936. The first member is of version 06 in a 1.07 package; the second's 07 agrees.
  const std::vector<std::string> expected = {
      "member #1 (code 11,22,33) has version 6, the package 1.07: drives are compared with the member's version",
      "member #1 (code 11,22,33): family A sends 1048576 of its 1703936 decoded bytes",
      "member #2 (code 44,55,66): family A sends 1048576 of its 1703936 decoded bytes",
  };
  // create prints each warning with the program's prefix and lowercase "warning:"; info later uses
  // the "Warning:" label.
  for (const std::string& warning : expected)
    EXPECT_TRUE(Has(r.out, "trevlomax-pack: warning: " + warning)) << warning << "\n" << r.out;
  // The hint names the length that would send every decoded byte.
  EXPECT_TRUE(Has(r.out, "give --total-length 0x1A0000")) << r.out;
  r = RunCommand(kPack + " info " + Quote(dir / "p.pkg"));
  EXPECT_EQ(r.status, 0) << r.out;
  // Warnings are not problems: info still ends with 0 and reports none.
  EXPECT_TRUE(Has(r.out, "Problems:            none")) << r.out;
  // info repeats exactly create's warnings, in the same order.
  EXPECT_EQ(InfoWarnings(r.out), expected) << r.out;
  EXPECT_TRUE(Has(r.out, "Warnings:            3")) << r.out;
}

// --- Packages create accepts update a matching emulated drive -------------------------------

struct ToolRun {
  // `status` is the text of `echo $?`, so it ends with a newline ("194\n").
  std::string status;  // the shell's $?
  std::string out;
  std::vector<std::string> trace;
};

// Embeds the package into a copy of the built tool and lets it update one emulated drive of the
// model that reports `code` (six bytes as hex) at `revision`; the drive judges every byte it gets.
ToolRun UpdateEmulatedDrive(const fs::path& dir, const fs::path& pkg, const std::string& model,
                            const std::string& code, const std::string& revision) {
  // The package goes into a copy of the built tool, so the tool under test is never changed.
  auto r = RunCommand(kPack + " embed --package " + Quote(pkg) + " --into " + Quote(kTool) + " -o " +
                      Quote(dir / "tool") + " 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  // The emulated drive is told to expect "drive.pkg" by a relative name, resolved from `dir`
  // because the tool runs there.
  fs::copy_file(pkg, dir / "drive.pkg", fs::copy_options::overwrite_existing);
  // There is exactly one drive, at adapter 0 and target 0. Its product string is "DVD-RW " plus
  // the model, and its revision and code come from the caller.
  const nlohmann::json drives = {
      {"drives",
       {{{"adapter", 0}, {"target", 0}, {"product", "DVD-RW " + model}, {"revision", revision},
         {"compat_code", code}, {"update", {{"expect", {{"package", "drive.pkg"}}}}}}}}};
  std::ofstream(dir / "drives.json") << drives.dump();
  // Yes to the administrator question, Update, Yes to the restart question (only reported).
  const std::string env = "TREVLOMAX_LOCK_DIR=" + Quote(dir) + " TREVLOMAX_LOG_ROOT=" + Quote(dir / "root") +
                          " QT_QPA_PLATFORM=offscreen ";
  ToolRun run;
  // The tool's own output goes to out.txt, so the captured output of this command is only the exit
  // status that echo prints.
  run.status = RunCommand("cd " + Quote(dir) + " && printf 'y\\nu\\ny\\n' | " + env +
                          "./tool --simulate=drives.json --console --trace=trace.txt /lfo >out.txt 2>&1; echo $?")
                   .out;
  run.out = Slurp(dir / "out.txt");
  std::ifstream trace(dir / "trace.txt");
  // The trace file may be missing; the stream then reads no lines and `trace` stays empty.
  for (std::string line; std::getline(trace, line);) run.trace.push_back(line);
  return run;
}

// Counts trace lines that begin with "0000 " followed by `cdbStart`; the 5 is the length of "0000
// ". For example, with "f30f82" a line beginning "0000 f30f82" is counted.
size_t CountCommands(const std::vector<std::string>& trace, const std::string& cdbStart) {
  return static_cast<size_t>(std::count_if(trace.begin(), trace.end(), [&](const std::string& l) {
    return l.compare(0, 5 + cdbStart.size(), "0000 " + cdbStart) == 0;
  }));
}

struct Accepted {
  const char* name;
  std::string image;  // "@input", or "sample:MODEL" for `sample-image --model MODEL`
  std::string model, version, driveCode, driveRevision;
  // When set, `warning` is a fragment of the only warning create may print.
  std::string warning{};  // the one warning create gives; empty: none
};

class CreateAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(CreateAccepts, AndTheToolUpdatesAMatchingEmulatedDrive) {
  const Accepted& c = GetParam();
  const auto dir = FreshDir(std::string("pack_accepts_") + c.name);
  std::string image = c.image;
  // "sample:" is 7 characters, so `substr(7)` is the model to pass to sample-image.
  if (image.rfind("sample:", 0) == 0) {
    auto r = RunCommand(kPack + " sample-image --model " + image.substr(7) + " -o " + Quote(dir / "img") + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    image = Quote(dir / "img");
  } else {
    image = WithInputs(image);
  }
  auto r = RunCommand(kPack + " create --image " + image + " --model " + c.model + " --fw-version " + c.version +
                      " -o " + Quote(dir / "p.pkg") + " 2>&1");
  ASSERT_EQ(r.status, 0) << r.out;
  // The word "warning" must appear exactly when the row expects one, so any unexpected warning
  // fails the row.
  EXPECT_EQ(Has(r.out, "warning"), !c.warning.empty()) << r.out;
  if (!c.warning.empty()) {
    EXPECT_TRUE(Has(r.out, "warning: " + c.warning)) << r.out;
  }
  r = RunCommand(kPack + " info " + Quote(dir / "p.pkg"));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "Problems:            none")) << r.out;

  const ToolRun run = UpdateEmulatedDrive(dir, dir / "p.pkg", c.model, c.driveCode, c.driveRevision);
  // A decoded member's "." marks stand on a line of their own: what follows starts a new one.
  if (std::string(c.name).find("Compressed") != std::string::npos) {
    // The dot marks must form a line of their own, made of dots only, between two newlines.
    EXPECT_TRUE(std::regex_search(run.out, std::regex("\n\\.+\n"))) << run.out;
  }
  // Shell status 194 is 3010 taken modulo 256.
  EXPECT_EQ(run.status, "194\n") << run.out;  // 3010: updated, restart asked for
  EXPECT_TRUE(Has(run.out, "Update Successful")) << run.out;
}

// Each drive code is the member code with every byte followed by its complement (0x4d then 0xff -
// 0x4d = 0xb2). Every revision is older than the version the drive is compared with: 1.02 against
// 1.03, and 1.06 against member version 07.
INSTANTIATE_TEST_SUITE_P(
    Table, CreateAccepts,
    ::testing::Values(
        Accepted{"FamilyDPlain", "@d.img", "MXA-512", "1.03", "4d b2 58 a7 12 ed", "1.02"},
        Accepted{"FamilyAPlain", "@a.img", "CYG-903", "1.03", "11 ee 22 dd 33 cc", "1.02"},
        // The fixture's first member is of version 06, its second (this drive's) of 07.
        Accepted{"FamilyACompressed", "@good.lzi", "CYG-903", "1.07", "44 bb 55 aa 66 99", "1.06",
                 "member #1 (code 11,22,33) has version 6, the package 1.07"},
        Accepted{"FamilyBSample", "sample:FQE-418", "FQE-418", "1.03", "4d b2 58 a7 12 ed", "1.02"},
        Accepted{"FamilyCSample", "sample:GNO-65C", "GNO-65C", "1.03", "4d b2 58 a7 12 ed", "1.02"},
        Accepted{"FamilyESample", "sample:PRL-330", "PRL-330", "1.03", "4d b2 58 a7 12 ed", "1.02"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- info: what the tool will send ---------------------------------------------------------------

// A package file made in-process (no checks), for info to describe.
fs::path Record(const fs::path& dir, const testing::PackageRecipe& recipe, const std::vector<uint8_t>& image) {
  // The record is built in-process without create's checks. It is always written to "p.pkg",
  // replacing any earlier one in `dir`.
  WriteAll(dir / "p.pkg", testing::MakeRecord(recipe, image));
  return dir / "p.pkg";
}

// info is pointed at the built tool itself, which holds a package of its own. The two passes add
// up: 64 × 0x2000 = 0x80000 covers 0x170000..0x1EFFFF, and 184 × 0x2000 = 0x170000 covers
// 0x0..0x16FFFF. That gives 248 blocks.
TEST(PackInfo, TheDefaultPackageIsSentIn248BlocksOf0x2000InTwoPasses) {
  auto r = RunCommand(kPack + " info " + Quote(kTool));
  ASSERT_EQ(r.status, 0) << r.out;
  for (const char* line :
       {"Model family:        D: WRITE BUFFER mode 5, 2 passes of 0x2000-byte blocks",
        "Version numbers:     three digits",
        "pass 1: 64 x WRITE BUFFER mode 5, 0x2000 bytes each, CONTROL 0x00, image 0x170000..0x1EFFFF to device 0x0 + i x 0x2000",
        "pass 2: 184 x WRITE BUFFER mode 5, 0x2000 bytes each, CONTROL 0x40, image 0x0..0x16FFFF to device 0x0 + i x 0x2000",
        "Blocks sent:         248 of 0x2000 in 2 passes", "Problems:            none"})
    EXPECT_TRUE(Has(r.out, line)) << line << "\n" << r.out;

  // The JSON form must state the same plan: steps[0] is the first pass with CONTROL 0x00 from
  // 0x170000, and steps[1] is the second with 184 blocks.
  r = RunCommand(kPack + " info --json " + Quote(kTool));
  ASSERT_EQ(r.status, 0) << r.out;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["family"]["letter"], "D");
  EXPECT_EQ(j["plan"]["blocks"], 248);
  EXPECT_EQ(j["plan"]["blockSize"], 0x2000);
  EXPECT_EQ(j["plan"]["passes"], 2);
  EXPECT_EQ(j["plan"]["steps"][0]["control"], 0x00);
  EXPECT_EQ(j["plan"]["steps"][0]["sourceOffset"], 0x170000);
  EXPECT_EQ(j["plan"]["steps"][1]["control"], 0x40);
  EXPECT_EQ(j["plan"]["steps"][1]["count"], 184);
  EXPECT_EQ(j["problems"], 0);
}

struct PlanCase {
  const char* name;
  testing::PackageRecipe recipe;
  // `lines` and `missing` are substrings of info's text output, not whole lines.
  std::vector<const char*> lines;    // each must appear
  std::vector<const char*> missing;  // none may appear
};

class PackInfoPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PackInfoPlan, StatesTheCommandsOfTheFamily) {
  const PlanCase& c = GetParam();
  const auto dir = FreshDir(std::string("pack_info_plan_") + c.name);
  // The image is always 0x1F0000 bytes, with its identity at the offset the recipe gives.
  const auto image = testing::MakePlainImage(0x1F0000, c.recipe.identityOffset, (const uint8_t[]){1, 2, 3});
  auto r = RunCommand(kPack + " info " + Quote(Record(dir, c.recipe, image)));
  for (const char* line : c.lines) EXPECT_TRUE(Has(r.out, line)) << line << "\n" << r.out;
  for (const char* line : c.missing) EXPECT_FALSE(Has(r.out, line)) << line << "\n" << r.out;
}

// The flash options and the start offset default to 0.
testing::PackageRecipe Pkg(const char* model, uint32_t total, uint16_t block, uint8_t options = 0,
                         uint16_t start = 0) {
  testing::PackageRecipe s;
  s.model = model;
  s.totalLength = total;
  s.blockSize = block;
  s.flashOptions = options;
  s.startOffset = start;
  return s;
}

// Worked numbers: 0x1F0000 / 0x8000 = 62 blocks. 0x1F1000 leaves 0x1000 = 4096 bytes beyond 62
// blocks. For family B from 0x100, 32 × 0x2000 = 0x40000 and 208 × 0x2000 = 0x1A0000, so 240 in
// all. Family C's 128 × 0x2000 covers 0x100000. With family E, PRL-330 and options 0x03 send the
// loader and CONTROL 0x80, another model sends no loader, and options 0x04 send neither.
INSTANTIATE_TEST_SUITE_P(
    Families, PackInfoPlan,
    ::testing::Values(
        PlanCase{"AWholeBlocks", Pkg("CYG-903", 0x1F0000, 0x8000, 0x5A),
                 {"blocks: 62 x vendor block write (F3 0F 82), 0x8000 bytes each, image 0x0..0x1EFFFF",
                  "commit: 1 x vendor commit (F3 0F 80), parameter 0x5A (FlashOptions)",
                  "Blocks sent:         62 of 0x8000\n"},
                 {"remainder"}},
        PlanCase{"ARemainder", Pkg("CYG-903", 0x1F1000, 0x8000),
                 {"Blocks sent:         62 of 0x8000 (remainder 4096 bytes not sent)"}, {}},
        PlanCase{"BFromStartOffset", Pkg("FQE-418", 0x1F0000, 0x8000, 0, 0x100),
                 {"compatibility code: 1 x WRITE BUFFER mode 5, 0x6 bytes, CONTROL 0xC0",
                  "pass 1: 32 x WRITE BUFFER mode 5, 0x2000 bytes each, CONTROL 0x00, image 0x1A0000..0x1DFFFF to "
                  "device 0x100 + i x 0x2000",
                  "pass 2: 208 x WRITE BUFFER mode 5, 0x2000 bytes each, CONTROL 0x40, image 0x100..0x1A00FF to "
                  "device 0x100 + i x 0x2000",
                  "Blocks sent:         240 of 0x2000 in 2 passes"},
                 {}},
        PlanCase{"COneRegion", Pkg("GNO-65C", 0x1F0000, 0x8000),
                 {"pass 1: 128 x WRITE BUFFER mode 5, 0x2000 bytes each, CONTROL 0x40, image 0x0..0xFFFFF",
                  "Blocks sent:         128 of 0x2000 in 1 pass"},
                 {"pass 2"}},
        PlanCase{"ELoaderAndControl80", Pkg("PRL-330", 0x1F0000, 0x8000, 0x03),
                 {"loader open: 1 x WRITE BUFFER mode 1, CONTROL 0x00",
                  "loader block: 1 x WRITE BUFFER mode 6, 0x8000 bytes, CONTROL 0x40, image 0x0..0x7FFF",
                  "loader activate: 1 x WRITE BUFFER mode 7, CONTROL 0x40", "open: 1 x WRITE BUFFER mode 1, CONTROL 0x00",
                  "blocks: 62 x WRITE BUFFER mode 6, 0x8000 bytes each, CONTROL 0x80",
                  "activate: 1 x WRITE BUFFER mode 7, CONTROL 0x80"},
                 {}},
        PlanCase{"ENoLoaderForAnotherModel", Pkg("TOB-648", 0x1F0000, 0x8000, 0x03),
                 {"Loader:              none", "blocks: 62 x WRITE BUFFER mode 6, 0x8000 bytes each, CONTROL 0x80"},
                 {"loader open"}},
        PlanCase{"ENoOptions", Pkg("PRL-330", 0x1F0000, 0x8000, 0x04),
                 {"Loader:              not sent", "blocks: 62 x WRITE BUFFER mode 6, 0x8000 bytes each, CONTROL 0x00",
                  "activate: 1 x WRITE BUFFER mode 7, CONTROL 0x00"},
                 {"loader open"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The "Problem:" lines, the summary and the exit status agree.
void ExpectSummaryAgrees(const ProcessResult& r) {
  // Only "Problem: " after a newline is counted, so the label cannot match when it starts the
  // output. A count above zero must go with exit status 1 and that number in the summary; zero
  // must go with 0 and "none".
  const std::regex problem("\nProblem: ");
  const auto count = std::distance(std::sregex_iterator(r.out.begin(), r.out.end(), problem), std::sregex_iterator());
  EXPECT_EQ(r.status, count ? 1 : 0) << r.out;
  EXPECT_TRUE(Has(r.out, "Problems:            " + (count ? std::to_string(count) : std::string("none")))) << r.out;
}

TEST(PackInfo, ACompressedPackageListsItsMembersAndNoPlainImageLines) {
  const auto dir = FreshDir("pack_info_compressed");
  // The compressed fixture is used raw as the package image.
  const auto image = ReadAll(Input("good.lzi"));
  // TotalLength beyond the last member: the zero padding after it is not read as members.
  auto r = RunCommand(kPack + " info " + Quote(Record(dir, Pkg("CYG-903", 0x1F0000, 0x8000), image)));
  ExpectSummaryAgrees(r);
  EXPECT_EQ(r.status, 0) << r.out;
  for (const char* line :
       {"PackageMode:         3 (compressed)", "Data source:         the member decoded for the drive's code",
        "Members:             2 (searched up to 0x1F0000)", "code 11,22,33 (complements valid), version 6, decoded 1703936",
        "code 44,55,66 (complements valid), version 7, decoded 1703936",
        "decodes; checksum L=0x1A0000 zero (passes); family A sends 1703936 of 1703936 bytes",
        "bytes of zero padding after the last member"})
    EXPECT_TRUE(Has(r.out, line)) << line << "\n" << r.out;
  // None of the plain image's single-code or fixed-length checks may appear for a compressed
  // package.
  for (const char* line : {"CompatCode:", "Checksum L=0x170000:", "same code as member"})
    EXPECT_FALSE(Has(r.out, line)) << line << "\n" << r.out;

  r = RunCommand(kPack + " info --json " + Quote(dir / "p.pkg"));
  const auto j = nlohmann::json::parse(r.out);
  ASSERT_EQ(j["members"].size(), 2u);
  // In JSON a member's code is an array of numbers, not a text.
  EXPECT_EQ(j["members"][1]["code"], nlohmann::json({0x44, 0x55, 0x66}));
  EXPECT_EQ(j["members"][1]["decodes"], true);
  EXPECT_EQ(j["members"][1]["bytesSent"], 1703936);
  EXPECT_FALSE(j.contains("compatCode"));
}

TEST(PackInfo, ProblemsAreCountedAndEndWithAFailure) {
  const auto dir = FreshDir("pack_info_problems");
  // Family A checks 0x1A0000 bytes: members made for 0x170000 fail it.
  auto recipe = Pkg("CYG-903", 0x1000, 0x8000);
  recipe.timeout = 0;
  auto r = RunCommand(kPack + " info " + Quote(Record(dir, recipe, ReadAll(Input("wrongsum.lzi")))));
  ExpectSummaryAgrees(r);
  EXPECT_TRUE(Has(r.out, "CommandTimeout is 0")) << r.out;
  EXPECT_TRUE(Has(r.out, "member #1 (code 11,22,33): the checksum over 0x1A0000 bytes is not zero")) << r.out;
  EXPECT_TRUE(Has(r.out, "is smaller than one block")) << r.out;

  r = RunCommand(kPack + " info --json " + Quote(dir / "p.pkg"));
  EXPECT_EQ(r.status, 1);
  const auto j = nlohmann::json::parse(r.out);
  int problems = 0;
  // The comparison yields a bool, which adds 1 for each finding at level "problem".
  for (const auto& f : j["findings"]) problems += f["level"] == "problem";
  EXPECT_GE(problems, 3);
  // The JSON problem count must equal the number of problem findings listed.
  EXPECT_EQ(j["problems"], problems);
}

// A file that holds no package is named for what it looks like, with what to do instead.
TEST(PackInfo, AFileWithoutAPackageIsNamedForWhatItLooksLike) {
  const auto dir = FreshDir("pack_info_not_a_package");
  WriteAll(dir / "plain.bin", testing::MakePlainImage(0x20000, 0x1000, (const uint8_t[]){1, 2, 3}));
  WriteAll(dir / "good.lzi", ReadAll(Input("good.lzi")));
  const std::pair<std::string, std::string> rows[] = {
      {" info " + Quote(dir / "plain.bin"), "this looks like a firmware image, not a package: use create --image"},
      {" embed --into " + Quote(dir / "plain.bin") + " -o " + Quote(dir / "out") + " --package " +
           Quote(dir / "good.lzi"),
       "this is a compressed image, not a package: use create --image"},
  };
  // Both commands refuse with 1 and name the package marker as missing before giving the hint.
  for (const auto& [command, says] : rows) {
    const auto r = RunCommand(kPack + command + " 2>&1");
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_TRUE(Has(r.out, "no package marker found: " + says)) << r.out;
  }
}

// A package from elsewhere may carry any bytes in its texts: --json still gives a JSON document.
TEST(PackInfo, TextsThatAreNotUtf8StillGiveJson) {
  const auto dir = FreshDir("pack_info_not_utf8");
  auto recipe = Pkg("CYG-903", 0x1F0000, 0x8000);
  // The byte 0xA2 alone is not valid UTF-8, so the model text cannot be copied into JSON as it
  // stands.
  recipe.model = "CYG\xA2""903";
  const auto r = RunCommand(kPack + " info --json " + Quote(Record(dir, recipe, ReadAll(Input("wrongsum.lzi")))) + " 2>&1");
  EXPECT_EQ(r.status, 1) << r.out;
  // This form of the parse returns a discarded value instead of throwing, so invalid JSON fails
  // the assertion with the output shown.
  const auto j = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << r.out;
  EXPECT_GE(j["problems"].get<int>(), 1);
}

// --- sample-image and extract ------------------------------------------------------------------

TEST(PackSampleImage, DefaultsFollowTheModelsFamily) {
  const auto dir = FreshDir("pack_sample_model");
  struct Case {
    const char* model;
    uint32_t size, checksumLength;
  };
  // Long enough for what the family sends; the check word where the family verifies a decoded image.
  for (const Case& c : {Case{"CYG-903", 0x1F0000, 0x1A0000}, Case{"FQE-418", 0x1E0000, 0x1A0000},
                        Case{"MXA-512", 0x1F0000, 0x170000}, Case{"GNO-65C", 0x100000, 0}}) {
    auto r = RunCommand(kPack + " sample-image --model " + c.model + " -o " + Quote(dir / "img") + " 2>&1");
    ASSERT_EQ(r.status, 0) << c.model << "\n" << r.out;
    const auto image = ReadAll(dir / "img");
    EXPECT_EQ(image.size(), c.size) << c.model;
    if (c.checksumLength) {
      // An image passes the check when the word sum over the first `checksumLength` bytes is zero.
      EXPECT_EQ(WordSum(image.data(), c.checksumLength), 0) << c.model;
    }
    EXPECT_TRUE(IsValidCompatCode(image.data() + 0xA000 + 1018)) << c.model;
  }
  auto r = RunCommand(kPack + " sample-image --model FOO-123 -o " + Quote(dir / "x") + " 2>&1");
  // An unknown model is a usage error (2), unlike create's refusal of one (1).
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Has(r.out, "in no model family")) << r.out;
}

TEST(PackExtract, WritesOnlyAfterTheChecksumPassedAndMarksOnlyOnATerminal) {
  const auto dir = FreshDir("pack_extract_checked");
  // The record carries wrongsum.lzi, whose members have their check word at 0x170000.
  WriteAll(dir / "p.pkg", testing::MakeRecord(Pkg("CYG-903", 0x1A0000, 0x8000), ReadAll(Input("wrongsum.lzi"))));
  // The family's length is checked without --check; a failed check writes nothing.
  for (const char* check : {"", " --check 0x1A0000"}) {
    auto r = RunCommand(kPack + " extract --code 0x11,0x22,0x33" + check + " -o " + Quote(dir / "out") + " " +
                        Quote(dir / "p.pkg") + " 2>&1");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.out, "Checksum L=0x1A0000: not zero (fails)")) << r.out;
    EXPECT_FALSE(fs::exists(dir / "out")) << check;
  }
  // Passes at 0x170000; stderr is not a terminal here, so no "." marks; -q is accepted.
  for (const char* quiet : {"", " -q"}) {
    // stderr goes to a file, so the run has no terminal and must print nothing there, "." marks
    // included, with or without -q.
    auto r = RunCommand(kPack + " extract --code 0x11,0x22,0x33 --check 0x170000" + quiet + " -o " +
                        Quote(dir / "out") + " " + Quote(dir / "p.pkg") + " 2>" + Quote(dir / "err"));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Slurp(dir / "err"), "");
    // The extracted member has its full decoded size, 0x1A0000.
    EXPECT_EQ(ReadAll(dir / "out").size(), 0x1A0000u);
  }
}

// --- The README's recipe ---------------------------------------------------------------------------

// The shell block of the README that compresses variants, with its commands as written.
std::vector<std::string> ReadmeCompressRecipe() {
  // Only blocks fenced by a line "```sh" and a closing "```" are collected. The first such block
  // with a line beginning "trevlomax-pack compress" is returned, and an unclosed block is never
  // returned.
  std::ifstream in(fs::path(TREVLOMAX_SOURCE_DIR) / "README.md");
  std::vector<std::string> block, found;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (!inside && line == "```sh") {
      inside = true;
      block.clear();
    } else if (inside && line == "```") {
      inside = false;
      for (const auto& l : block)
        if (l.rfind("trevlomax-pack compress", 0) == 0 && found.empty()) found = block;
    } else if (inside) {
      block.push_back(line);
    }
  }
  return found;
}

// The word after `option` on a command line.
std::string OptionValue(const std::string& line, const std::string& option) {
  // Returns the word after the first occurrence of `option`. It returns "" when the option is
  // absent or is the last word.
  std::istringstream words(line);
  for (std::string w; words >> w;)
    if (w == option && words >> w) return w;
  return {};
}

TEST(PackReadme, TheCompressRecipeAsWrittenUpdatesAnEmulatedFamilyADrive) {
  const auto recipe = ReadmeCompressRecipe();
  ASSERT_FALSE(recipe.empty()) << "no shell block with trevlomax-pack compress in README.md";
  const auto dir = FreshDir("pack_readme_recipe");
  std::string script = "cd " + Quote(dir) + " && set -e";
  std::string create, extract;
  for (std::string line : recipe) {
    // When there is no " #", find gives npos and the whole line is kept.
    line = line.substr(0, line.find(" #"));  // a comment after the command
    // Only lines that start with the program's name are run; other shell lines in the block are
    // skipped.
    if (line.rfind("trevlomax-pack ", 0) != 0) continue;
    if (line.rfind("trevlomax-pack create ", 0) == 0) create = line;
    if (line.rfind("trevlomax-pack extract ", 0) == 0) extract = line;
    // The program name is replaced by the built program's path. Together with `set -e` and the &&
    // chain, the first failing command stops the script.
    script += " && " + Quote(kPack) + line.substr(std::string("trevlomax-pack").size()) + " >/dev/null";
  }
  // The subshell makes the 2>&1 cover every command of the script.
  auto r = RunCommand("(" + script + ") 2>&1");
  ASSERT_EQ(r.status, 0) << script << "\n" << r.out;
  EXPECT_FALSE(Has(r.out, "warning")) << r.out;

  // A drive of the recipe's model that reports the code the recipe extracts, at x.00 (older
  // than any member), on vendor page 7 as family A reads it.
  const std::string model = OptionValue(create, "--model");
  const std::string version = OptionValue(create, "--fw-version");
  const auto code = pack::ParseCode(OptionValue(extract, "--code"));
  ASSERT_EQ(FamilyOf(model), ModelFamily::A) << create;
  ASSERT_TRUE(code) << extract;
  char six[32];
  // Each code byte is followed by its complement. For example 0x11 gives "11 ee", matching the
  // drive codes in the CreateAccepts table.
  std::snprintf(six, sizeof six, "%02x %02x %02x %02x %02x %02x", (*code)[0], 255 - (*code)[0], (*code)[1],
                255 - (*code)[1], (*code)[2], 255 - (*code)[2]);
  // The revision keeps the first two characters of the version and appends "00": "1.07" becomes
  // "1.00".
  const ToolRun run = UpdateEmulatedDrive(dir, dir / OptionValue(create, "-o"), model, six, version.substr(0, 2) + "00");
  EXPECT_EQ(run.status, "194\n") << run.out;
  EXPECT_TRUE(Has(run.out, "Update Successful")) << run.out;
  // Vendor block writes of the package's blocks, then one commit.
  r = RunCommand(kPack + " info --json " + Quote(dir / OptionValue(create, "-o")));
  const auto plan = nlohmann::json::parse(r.out)["plan"];
  // The vendor block write F3 0F 82 must appear once for each block the package's plan counts.
  EXPECT_EQ(CountCommands(run.trace, "f30f82"), plan["blocks"].get<size_t>());
  // Exactly one commit, F3 0F 80, follows the blocks.
  EXPECT_EQ(CountCommands(run.trace, "f30f80"), 1u);
}

}  // namespace
}  // namespace trevlomax
