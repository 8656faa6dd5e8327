// The tool's own failures, asked for by a drive set ("tool_faults", and the "throw" fault), in
// whole runs against emulated drives: each ends as the tool promises for it.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "core/virtual_clock.h"
#include "discovery/discovery.h"
#include "run/tool_faults.h"
#include "simulator/default_drive.h"
#include "simulator/drive_json.h"
#include "simulator/emulated_transport.h"
#include "support/decoder_support.h"
#include "support/scripted_window.h"
#include "support/test_package.h"
#include "update/update.h"

namespace trevlomax::testing {
namespace {

ToolFaultPoints Parsed(const char* toolFaults) {
  emulated::ToolFaults faults;
  emulated::JsonSource source;
  source.name = "set.json";
  source.toolFaults = &faults;
  std::string error;
  const std::string set = std::string(R"({"drives":[],"tool_faults":)") + toolFaults + "}";
  EXPECT_TRUE(emulated::ParseDriveSet(set, source, error)) << error;
  return {faults.threadStart, faults.decodeWindow};
}

// Family A: the commit runs as a long command. Its worker cannot be started, so the commit
// never reaches the drive; three seconds later the drive still reports its old revision.
TEST(ToolFaults, WorkerThreadThatCannotStartFailsTheCommit) {
  PackageRecipe recipe;
  recipe.model = "LAF-266";
  const uint8_t code[3] = {0x31, 0x52, 0x73};
  const std::vector<uint8_t> record = MakeRecord(recipe, MakePlainImage(kSlotSize, recipe.identityOffset, code));
  const PackageView package{record.data()};
  VirtualClock clock;
  emulated::EmulatedTransport transport({emulated::DefaultDrive(package)}, clock);
  ScriptedWindow window;
  ProgressState progress{window};
  window.answers = {Answer::Yes};
  Session session(package, transport, window, clock);
  ApplyToolFaults(Parsed(R"({"thread_start": 1})"), session);

  DiscoverDrives(session);
  RunUpdateProcedure(session);

  const emulated::EmulatedDrive* d = transport.Drive(0x0000);
  EXPECT_EQ(d->Activations(), 0u) << "the commit was never sent";
  EXPECT_EQ(window.BoxTexts().back(), "Error 979!!!\nPlease contact your vendor immediately!");
  EXPECT_EQ(session.exitCode, 259);
  EXPECT_EQ(transport.Releases(), 1);
}

// Family D with a compressed image: without a decode window the run stops early; the update
// says "Checksum error!" and sends nothing of the image.
TEST(ToolFaults, DecodeWindowThatCannotBeHadStopsTheUpdate) {
  MemberRecipe m;
  m.code[0] = 0x21;
  m.decodedSize = 0x8000;
  m.coded = SingleLiteralStream(0x8000, 0x80);
  PackageRecipe recipe;  // MXA-512
  const std::vector<uint8_t> record = MakeRecord(recipe, MakeSlot({m}));
  const PackageView package{record.data()};
  VirtualClock clock;
  emulated::EmulatedTransport transport({emulated::DefaultDrive(package)}, clock);
  ScriptedWindow window;
  ProgressState progress{window};
  window.answers = {Answer::Yes, Answer::Yes, Answer::Yes};
  Session session(package, transport, window, clock);
  std::ostringstream out;
  session.decoder.SetStreams(&out, nullptr);
  ApplyToolFaults(Parsed(R"({"decode_window": 1})"), session);

  DiscoverDrives(session);
  ASSERT_EQ(session.discovery.UpdateCount, 1);
  RunUpdateProcedure(session);

  EXPECT_EQ(out.str(), "\nOut of memory.\n");
  EXPECT_EQ(window.BoxTexts().back(), "Checksum error!");
  EXPECT_EQ(transport.Drive(0x0000)->Received().size(), 0u);
  EXPECT_EQ(transport.Drive(0x0000)->Activations(), 0u);
}

// An exception thrown on the worker of a long command reaches the caller's thread, as one from
// a short command does, instead of ending the process.
TEST(ToolFaults, ExceptionOnTheWorkerReachesTheCallingThread) {
  emulated::JsonSource source;
  source.name = "set.json";
  std::string error;
  auto drives = emulated::ParseDriveSet(
      R"({"drives":[{"adapter":0,"target":0,"faults":[{"type":"throw","command":"vendor_commit","text":"no memory"}]}]})",
      source, error);
  ASSERT_TRUE(drives) << error;
  VirtualClock clock;
  emulated::EmulatedTransport transport(*drives, clock);
  ScriptedWindow window;
  ProgressState progress{window};
  uint32_t timeout = 90;
  CommandLayer layer(transport, window, progress, clock, timeout);
  ASSERT_TRUE(layer.InitAspiTransport());
  layer.SelectedDrive = 0;
  try {
    layer.VendorCommit(0x04);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "no memory");
  }
  EXPECT_TRUE(layer.LongCommandMode);
}

TEST(ToolFaults, BadToolFaultsAreRefused) {
  emulated::JsonSource source;
  source.name = "set.json";
  std::string error;
  for (const char* bad : {R"({"drives":[],"tool_faults":{"thread_start":0}})",
                          R"({"drives":[],"tool_faults":{"loop":1}})",
                          R"({"drives":[],"tool_faults":[]})"}) {
    error.clear();
    EXPECT_FALSE(emulated::ParseDriveSet(bad, source, error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace trevlomax::testing
