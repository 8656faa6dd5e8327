#pragma once
// What one emulated drive is: identity, state, vendor page, what it expects from an update,
// and the faults to inject. Filled from a JSON file (drive_json.h) or for the carried
// package (default_drive.h).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "simulator/image_layout.h"

namespace trevlomax::emulated {

// A command kind: CDB byte 0, and for 0xF3 the sub-command (byte 2), for 0x3B the mode (byte 1).
struct CommandKind {
  CommandKind() = default;
  CommandKind(uint8_t op, std::optional<uint8_t> subCommand = std::nullopt,
              std::optional<uint32_t> transferLength = std::nullopt)
      : opcode(op), sub(subCommand), length(transferLength) {}

  uint8_t opcode = 0;
  std::optional<uint8_t> sub;  // none: every sub-command or mode of the opcode
  std::optional<uint32_t> length;  // none: any transfer length
};

// Fixed-format sense: byte 2 whole (the key with the ILI, EOM and FILEMARK bits), ASC, ASCQ.
struct Sense {
  uint8_t key = 0;
  uint8_t asc = 0;
  uint8_t ascq = 0;
};

struct Fault {
  enum class Type {
    Fail,           // the command fails without effect, in the shape below
    Short,          // the command runs, but a data-in answer stops after `moved` bytes
    Throw,          // an exception with `text` leaves the transport, as from a failure of the host
    Delay,          // the command takes `seconds` before it runs
    RefuseTimeout,  // the time-out setting is refused
    DropOff         // after `after` commands every command fails without sense
  };
  Type type = Type::Fail;
  CommandKind kind;             // Fail, Short, Throw, Delay
  uint32_t nth = 1;             // the first matching command (or time-out setting) hit, from 1
  uint32_t times = 1;           // how many in a row; 0: every one from nth on
  // Fail: how it ends, as the host reports it. Sense bytes are `senseBytes` as the device sends
  // them (any format and length) or, when that is empty, fixed format from `sense`; none without
  // either. The driver status defaults to DRIVER_SENSE when sense bytes arrive, else 0.
  std::optional<Sense> sense;
  std::vector<uint8_t> senseBytes;
  uint8_t status = 0x02;        // CHECK CONDITION
  uint16_t hostStatus = 0;
  std::optional<uint16_t> driverStatus;
  uint32_t moved = 0;           // Fail, Short: bytes of the answer that reach the buffer (data-in)
  std::optional<uint32_t> residual;  // Fail, Short: default transfer length - moved
  std::string text;             // Throw
  uint32_t seconds = 0;         // Delay
  uint32_t milliseconds = 0;    // Delay, added to `seconds`
  uint32_t after = 0;           // DropOff
};

// How the drive judges the image it received, and how it comes back.
struct UpdateBehaviour {
  std::optional<Expectation> expect;  // none: the drive cannot judge and keeps its firmware
  std::string newRevision;            // reported after a complete image
  uint32_t unitAttentions = 1;        // TEST UNIT READY answers with UNIT ATTENTION after activation
  uint32_t notReady = 0;              // then NOT READY this many times
  uint32_t activationSeconds = 0;     // the activating command (commit, mode 7) takes this long
};

struct DriveDescription {
  uint8_t adapter = 0;
  uint8_t target = 0;
  uint8_t lun = 0;
  uint8_t peripheralType = 5;
  std::string vendor = "TREVLO";  // padded with blanks to 8
  std::string product;            // padded to 16
  std::string revision;           // padded to 4
  std::array<uint8_t, 6> standardBytes36{};  // bytes 36..41 of the standard INQUIRY answer
  bool bootState = false;
  BootMarker bootMarker = BootMarker::Revision;
  bool vendorInquiry = false;  // answers CONTROL 0xC0 with the code at 36..41
  bool vendorCommand = true;   // knows 0xF3 0x0F
  bool enforceTimeouts = false;  // a command slower than its time-out fails as the kernel aborts it
  std::array<uint8_t, 128> page7{};  // bytes 122..127 hold the drive's code
  UpdateBehaviour update;
  std::vector<Fault> faults;
};

// Failures of the tool itself that a drive set asks for ("tool_faults"; the application passes
// them on to the run, run/tool_faults.h).
struct ToolFaults {
  uint32_t threadStart = 0;   // the nth worker thread of a long command cannot be started (0: none)
  uint32_t decodeWindow = 0;  // the nth decode window cannot be had (0: none)
  bool Any() const { return threadStart != 0 || decodeWindow != 0; }
};

}  // namespace trevlomax::emulated
