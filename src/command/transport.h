#pragma once
// The Transport port: how commands reach drives. Backends: sg (Linux SCSI generic) and
// emulated (drives simulated in-process); tests also use a scripted transport.
#include <cstdint>
#include <string>
#include <vector>

namespace trevlomax {

enum class Direction { None, In, Out };

inline constexpr uint32_t kSenseAreaSize = 32;  // room for fixed-format sense (18 bytes) and more

// One device as enumeration reports it.
struct DeviceId {
  uint8_t host = 0;
  uint8_t channel = 0;
  uint8_t target = 0;
  uint8_t lun = 0;
  uint8_t type = 0;  // peripheral device type; 5 = CD/DVD
};

struct TransportRequest {
  uint16_t address = 0;  // DriveAddress: host << 8 | target, LUN 0
  uint8_t cdb[12] = {};
  Direction direction = Direction::None;
  uint32_t length = 0;
  uint8_t* buffer = nullptr;  // TransferBuffer
  uint32_t timeoutSeconds = 0;
};

// How a drive is held for the update.
enum class DriveClaim {
  Exclusive,    // no other program on this machine can send it commands through this backend
  Shared,       // the backend cannot keep others away (they had it open already); `detail` says why
  HeldByOther,  // another program holds it exclusively: nothing may be sent
  Gone,         // the node no longer leads to the drive found at start (unplugged, replaced): nothing may be sent
};

// How one command ended, in the terms the Linux sg driver reports it; every backend reports
// the same shape the same way.
struct TransportResult {
  bool ok = false;             // SCSI, host and driver status all good
  bool senseDelivered = false; // sense bytes were written (fixed format, 0x70/0x71)
  uint8_t status = 0;          // SCSI status byte: 0x00 GOOD, 0x02 CHECK CONDITION, 0x08 BUSY ...
  uint16_t hostStatus = 0;     // 0x00 DID_OK, 0x01 DID_NO_CONNECT, 0x03 DID_TIME_OUT ...
  uint16_t driverStatus = 0;   // 0x00 DRIVER_OK, 0x08 DRIVER_SENSE ...
  int32_t residual = 0;        // bytes of the transfer length the device did not move
};

// The host statuses the backends produce themselves.
inline constexpr uint16_t kHostNoConnect = 0x01;
inline constexpr uint16_t kHostTimeOut = 0x03;
inline constexpr uint16_t kDriverSense = 0x08;
inline constexpr uint8_t kStatusCheckCondition = 0x02;

class Transport {
 public:
  virtual ~Transport() = default;
  // Makes the transport usable. False with a one-line reason in `reason` when it is not.
  virtual bool Open(std::string& reason) = 0;
  // Every device the transport can see, in (host, channel, target, lun) order.
  virtual std::vector<DeviceId> Enumerate() = 0;
  // Runs one command. Sense bytes, when the device delivers them, go to `sense`
  // (kSenseAreaSize bytes) in fixed format; the area is left alone otherwise.
  virtual TransportResult Execute(const TransportRequest& request, uint8_t* sense) = 0;
  // Asks for a command time-out for one target; false when refused.
  virtual bool SetTimeout(uint16_t address, uint32_t seconds) = 0;
  // Closes everything Open made usable.
  virtual void Release() = 0;
  // Holds one drive for the update. Every backend and every layer answers this itself: a
  // default here once let a wrapper report "exclusive" for a drive another program held.
  virtual DriveClaim ClaimForUpdate(uint16_t address, std::string& detail) = 0;
  // How a person finds the drive at `address` (a device node, an emulated address); empty when
  // the backend has no name for it.
  virtual std::string NodeName(uint16_t /*address*/) const { return {}; }
};

}  // namespace trevlomax
