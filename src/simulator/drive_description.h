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
  uint8_t opcode = 0;
  std::optional<uint8_t> sub;  // none: every sub-command or mode of the opcode
};

struct Sense {
  uint8_t key = 0;
  uint8_t asc = 0;
  uint8_t ascq = 0;
};

struct Fault {
  enum class Type {
    Fail,           // the command fails, with `sense` or (none) without sense bytes
    Delay,          // the command takes `seconds` before it runs
    RefuseTimeout,  // the time-out setting is refused
    DropOff         // after `after` commands every command fails without sense
  };
  Type type = Type::Fail;
  CommandKind kind;             // Fail, Delay
  uint32_t nth = 1;             // the first matching command (or time-out setting) hit, from 1
  uint32_t times = 1;           // how many in a row; 0: every one from nth on
  std::optional<Sense> sense;   // Fail
  uint32_t seconds = 0;         // Delay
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

enum class BootMarker { Revision, Product };  // "BOOT" at bytes 32..35 or "SAFE" at 20..23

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

}  // namespace trevlomax::emulated
