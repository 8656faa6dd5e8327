#pragma once
// What the sg backend asks of the kernel, behind a small interface so that its logic can be
// tested without a device: the Linux implementation (linux_sg_ops.cpp) is the only code that
// touches /dev/sg* nodes, SG_GET_SCSI_ID and SG_IO.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "command/sg/sg_status.h"
#include "command/transport.h"

namespace trevlomax {

struct SgIoCommand {
  const uint8_t* cdb = nullptr;  // 12 bytes
  Direction direction = Direction::None;
  uint32_t length = 0;
  uint8_t* buffer = nullptr;
  uint32_t timeoutMs = 0;
  uint8_t* sense = nullptr;  // senseMax bytes
  uint8_t senseMax = 0;
};

class SgDeviceOps {
 public:
  virtual ~SgDeviceOps() = default;
  // The sg nodes of a directory ("sg" followed by digits), as paths in numeric order.
  virtual std::vector<std::string> ListNodes(const std::string& directory) = 0;
  // A descriptor, or -1 with errno in `error`.
  virtual int Open(const std::string& path, int& error) = 0;
  // The same with O_EXCL: no other open of the node while this one lasts, none allowed when
  // there is one (EBUSY).
  virtual int OpenExclusive(const std::string& path, int& error) = 0;
  // SG_GET_SCSI_ID. False (errno in `error`, or 0 for an address that does not fit 8 bits).
  virtual bool ScsiId(int fd, DeviceId& id, int& error) = 0;
  // One SG_IO; the sense bytes land in command.sense.
  virtual SgCompletion Io(int fd, const SgIoCommand& command) = 0;
  virtual void Close(int fd) = 0;
};

std::unique_ptr<SgDeviceOps> MakeLinuxSgOps();

}  // namespace trevlomax
