// Why no drive can be reached over sg: the cause named from what the nodes and the process allow.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>

#include "command/sg/sg_access.h"

namespace trevlomax {
namespace {

// Each row gives the gathered facts: the node list, the first node refused, how many nodes opened,
// and a flag that is true in the root row. The rows fix the precedence. No nodes always asks to
// load sg. An opened node with the flag false names CAP_SYS_RAWIO even when another node was
// refused. A refusal with nothing opened names the refused node.
TEST(SgAccessCause, NamesTheFirstThingThatStopsTheTool) {
  struct Row {
    const char* name;
    SgAccessFacts facts;
    const char* expected;  // a part of the cause; empty: no cause
  };
  const Row rows[] = {
      {"no nodes", {{}, "", 0, true}, "sudo modprobe sg"},
      {"no nodes, not root", {{}, "", 0, false}, "sudo modprobe sg"},
      {"refused", {{"/dev/sg0", "/dev/sg1"}, "/dev/sg0", 0, false},
       "no permission to open /dev/sg0: run as root: sudo trevlomax"},
      {"opened without CAP_SYS_RAWIO", {{"/dev/sg0"}, "", 1, false}, "CAP_SYS_RAWIO: run as root: sudo trevlomax"},
      {"one refused, one opened, no capability", {{"/dev/sg0", "/dev/sg1"}, "/dev/sg0", 1, false}, "CAP_SYS_RAWIO"},
      {"root", {{"/dev/sg0"}, "", 1, true}, ""},
      // Busy or vanished nodes are not a matter of permission.
      {"none opened for another reason", {{"/dev/sg0"}, "", 0, true}, ""},
  };
  for (const Row& row : rows) {
    const std::string cause = SgAccessCause(row.facts);
    // An empty expectation requires the cause itself to be empty, not merely to contain the empty
    // string.
    if (std::string(row.expected).empty()) {
      EXPECT_EQ(cause, "") << row.name;
    } else {
      EXPECT_NE(cause.find(row.expected), std::string::npos) << row.name << ": " << cause;
    }
  }
}

// Each node maps to the errno its open reports, with 0 meaning success. A success returns
// descriptor 3 and counts up in open_, and Close counts it back down.
class NodeOps : public SgDeviceOps {
 public:
  explicit NodeOps(std::map<std::string, int> errors) : errors_(std::move(errors)) {}
  std::vector<std::string> ListNodes(const std::string&) override {
    std::vector<std::string> paths;
    // std::map yields the paths in sorted order, so sg1 is met before sg3.
    for (const auto& [path, error] : errors_) paths.push_back(path);
    return paths;
  }
  int Open(const std::string& path, int& error) override {
    error = errors_.at(path);
    if (error != 0) return -1;
    ++open_;
    return 3;
  }
  int OpenExclusive(const std::string& path, int& error) override { return Open(path, error); }
  bool ScsiId(int, DeviceId&, int&) override { return false; }
  SgCompletion Io(int, const SgIoCommand&) override { return {}; }
  void Close(int) override { --open_; }
  int open_ = 0;

 private:
  std::map<std::string, int> errors_;
};

TEST(SgAccessFacts, OpensEveryNodeOnceAndClosesIt) {
  // The busy sg0 does not count as a refusal, and sg1 comes before sg3, so sg1 is the first
  // refused. Only sg2 opens, and open_ back at 0 proves it was closed.
  NodeOps ops({{"/dev/sg0", EBUSY}, {"/dev/sg1", EACCES}, {"/dev/sg2", 0}, {"/dev/sg3", EPERM}});
  const SgAccessFacts facts = GatherSgAccessFacts(ops, "/dev");
  EXPECT_EQ(facts.nodes.size(), 4u);
  EXPECT_EQ(facts.firstRefused, "/dev/sg1");
  EXPECT_EQ(facts.openedCount, 1);
  EXPECT_EQ(ops.open_, 0);
}

}  // namespace
}  // namespace trevlomax
