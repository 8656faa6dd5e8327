#pragma once
// The kernel behind the sg backend's seam (SgDeviceOps), as a table: which nodes exist, what
// opening them gives, what SG_IO answers. Tests set the answer and read what was asked.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "command/sg/sg_device_ops.h"

namespace trevlomax::testing {

// The kernel as a table: which nodes exist, what opening them gives, what SG_IO answers.
struct FakeKernel {
  struct NodeSetup {
    int openError = 0;  // errno, or 0 when it opens
    // For the update's open: errno of the O_EXCL open (0: it opens), then of a shared open after it.
    int exclusiveError = 0;
    int reopenError = 0;
    bool isSg = true;
    DeviceId id;
    // What the node answers once opened again after enumeration: another device that took the
    // node number after the drive was unplugged.
    std::optional<DeviceId> idWhenReopened;
  };
  std::map<std::string, NodeSetup> nodes;  // path -> setup, listed in insertion-independent order
  std::vector<std::string> listing;       // what ListNodes returns
  SgCompletion answer;                    // for every SG_IO
  std::vector<uint8_t> senseToWrite;
  std::vector<uint8_t> dataToWrite;       // what reaches the buffer of a data-in command
  // Records.
  std::map<int, std::string> openFds;
  std::vector<std::string> exclusiveOpens;
  std::map<std::string, int> opens;  // shared opens per node
  std::map<std::string, int> firstFd;  // the descriptor of each node's first open
  std::vector<int> closed;
  struct Io {
    int fd;
    std::array<uint8_t, 12> cdb;
    Direction direction;
    uint32_t length;
    uint32_t timeoutMs;
    uint8_t senseMax;
  };
  std::vector<Io> ios;
  int nextFd = 10;
};

class FakeOps : public SgDeviceOps {
 public:
  explicit FakeOps(FakeKernel& k) : k_(k) {}
  std::vector<std::string> ListNodes(const std::string&) override { return k_.listing; }
  int Open(const std::string& path, int& error) override {
    const auto& setup = k_.nodes.at(path);
    error = k_.opens[path]++ == 0 ? setup.openError : setup.reopenError;
    if (error != 0) return -1;
    const int fd = k_.nextFd++;
    k_.openFds[fd] = path;
    k_.firstFd.emplace(path, fd);
    return fd;
  }
  int OpenExclusive(const std::string& path, int& error) override {
    const auto& setup = k_.nodes.at(path);
    error = setup.exclusiveError;
    if (error != 0) return -1;
    k_.exclusiveOpens.push_back(path);
    const int fd = k_.nextFd++;
    k_.openFds[fd] = path;
    return fd;
  }
  bool ScsiId(int fd, DeviceId& id, int& error) override {
    const std::string& path = k_.openFds.at(fd);
    const auto& setup = k_.nodes.at(path);
    error = setup.isSg ? 0 : ENOTTY;
    const bool reopened = k_.firstFd.count(path) != 0 && k_.firstFd.at(path) != fd;
    if (setup.isSg) id = reopened && setup.idWhenReopened ? *setup.idWhenReopened : setup.id;
    return setup.isSg;
  }
  SgCompletion Io(int fd, const SgIoCommand& c) override {
    FakeKernel::Io io{fd, {}, c.direction, c.length, c.timeoutMs, c.senseMax};
    std::copy(c.cdb, c.cdb + 12, io.cdb.begin());
    k_.ios.push_back(io);
    SgCompletion result = k_.answer;
    const size_t n = std::min<size_t>(k_.senseToWrite.size(), c.senseMax);
    if (n != 0) std::memcpy(c.sense, k_.senseToWrite.data(), n);
    result.senseWritten = static_cast<uint8_t>(n);
    const size_t moved = std::min<size_t>(k_.dataToWrite.size(), c.length);
    if (c.direction == Direction::In && c.buffer != nullptr && moved != 0)
      std::memcpy(c.buffer, k_.dataToWrite.data(), moved);
    return result;
  }
  void Close(int fd) override { k_.closed.push_back(fd); }

 private:
  FakeKernel& k_;
};

}  // namespace trevlomax::testing
