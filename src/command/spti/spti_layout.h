#pragma once
// The byte layouts of Windows' SCSI pass-through and the storage requests around it, as x64
// Windows lays them out (little-endian, pointers 8 bytes), and the control codes that carry them.
// Written out here so that the backend's decisions are plain code that runs and is tested on any
// host; the Windows build checks every offset against the system's own declarations.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace trevlomax::spti {

// A device control code: device type, function, transfer method and access, as Windows packs them.
constexpr uint32_t ControlCode(uint32_t deviceType, uint32_t function, uint32_t method, uint32_t access) {
  return deviceType << 16 | access << 14 | function << 2 | method;
}
inline constexpr uint32_t kDeviceController = 0x04;  // the SCSI port requests
inline constexpr uint32_t kDeviceMassStorage = 0x2D;
inline constexpr uint32_t kDeviceCdRom = 0x02;
inline constexpr uint32_t kMethodBuffered = 0;
inline constexpr uint32_t kAnyAccess = 0;
inline constexpr uint32_t kReadWriteAccess = 3;

inline constexpr uint32_t kIoctlScsiPassThroughDirect =
    ControlCode(kDeviceController, 0x405, kMethodBuffered, kReadWriteAccess);
inline constexpr uint32_t kIoctlScsiGetAddress = ControlCode(kDeviceController, 0x406, kMethodBuffered, kAnyAccess);
inline constexpr uint32_t kIoctlStorageQueryProperty =
    ControlCode(kDeviceMassStorage, 0x500, kMethodBuffered, kAnyAccess);
inline constexpr uint32_t kIoctlCdromExclusiveAccess =
    ControlCode(kDeviceCdRom, 0x17, kMethodBuffered, kReadWriteAccess);

// The direct pass-through header (56 bytes) with the sense area right behind it.
namespace ptd {
inline constexpr size_t Length = 0;              // u16: the header size, 56
inline constexpr size_t ScsiStatus = 2;          // u8, written back
inline constexpr size_t PathId = 3;
inline constexpr size_t TargetId = 4;
inline constexpr size_t Lun = 5;
inline constexpr size_t CdbLength = 6;
inline constexpr size_t SenseInfoLength = 7;     // u8: room asked for; written back: bytes delivered
inline constexpr size_t DataIn = 8;              // u8
inline constexpr size_t DataTransferLength = 12; // u32; written back: bytes moved
inline constexpr size_t TimeOutValue = 16;       // u32, seconds
inline constexpr size_t DataBuffer = 24;         // pointer, 8 bytes
inline constexpr size_t SenseInfoOffset = 32;    // u32, from the start of the header
inline constexpr size_t Cdb = 36;                // 16 bytes
inline constexpr size_t HeaderSize = 56;
inline constexpr uint8_t kDataOut = 0;
inline constexpr uint8_t kDataIn = 1;
inline constexpr uint8_t kDataUnspecified = 2;
}  // namespace ptd

inline constexpr size_t kPassThroughSense = 32;  // the sense area behind the header
inline constexpr size_t kPassThroughBlockSize = ptd::HeaderSize + kPassThroughSense;
using PassThroughBlock = std::array<uint8_t, kPassThroughBlockSize>;

// What goes into one pass-through.
struct PassThroughFields {
  uint8_t pathId = 0, targetId = 0, lun = 0;
  uint8_t cdb[12] = {};
  uint8_t dataIn = ptd::kDataUnspecified;
  uint32_t length = 0;
  uint64_t buffer = 0;  // the data buffer's address
  uint32_t timeoutSeconds = 0;
};
PassThroughBlock EncodePassThrough(const PassThroughFields& fields);

// What comes back in the block after the call.
struct PassThroughReturn {
  uint8_t scsiStatus = 0;
  uint8_t senseLength = 0;  // bytes of sense delivered into the sense area
  uint32_t moved = 0;       // DataTransferLength as written back
};
PassThroughReturn DecodePassThrough(const PassThroughBlock& block);

// SCSI_ADDRESS: u32 Length (8), then PortNumber, PathId, TargetId, Lun.
inline constexpr size_t kScsiAddressSize = 8;
struct ScsiAddress {
  uint8_t port = 0, path = 0, target = 0, lun = 0;
};
bool DecodeScsiAddress(const uint8_t* bytes, size_t returned, ScsiAddress& address);

// STORAGE_PROPERTY_QUERY for the adapter: u32 PropertyId (1, the adapter), u32 QueryType
// (0, the standard query), one byte of additional parameters, padded to 12.
inline constexpr size_t kPropertyQuerySize = 12;
std::array<uint8_t, kPropertyQuerySize> EncodeAdapterQuery();
// STORAGE_ADAPTER_DESCRIPTOR: u32 Version, u32 Size, u32 MaximumTransferLength,
// u32 MaximumPhysicalPages, u32 AlignmentMask, then flags and the bus type (32 bytes in all).
inline constexpr size_t kAdapterDescriptorSize = 32;
inline constexpr size_t kAdapterMaxTransfer = 8;
inline constexpr size_t kAdapterAlignmentMask = 16;
struct AdapterLimits {
  uint32_t maxTransfer = 0;
  uint32_t alignmentMask = 0;
};
bool DecodeAdapterDescriptor(const uint8_t* bytes, size_t returned, AdapterLimits& limits);

// CDROM_EXCLUSIVE_LOCK: u32 RequestType, u32 Flags, then a 64-byte caller name ending in NUL.
// Unlocking sends the first 8 bytes alone (CDROM_EXCLUSIVE_ACCESS).
inline constexpr size_t kCallerNameSize = 64;
inline constexpr size_t kExclusiveLockSize = 8 + kCallerNameSize;
inline constexpr size_t kExclusiveAccessSize = 8;
inline constexpr uint32_t kLockDevice = 1;
inline constexpr uint32_t kUnlockDevice = 2;
inline constexpr uint32_t kLockIgnoreVolume = 0x1;
std::array<uint8_t, kExclusiveLockSize> EncodeExclusiveLock(const std::string& callerName);
std::array<uint8_t, kExclusiveAccessSize> EncodeExclusiveUnlock();

}  // namespace trevlomax::spti
