// The Windows side of the SPTI backend: CreateFileW, DeviceIoControl and CloseHandle, and the
// checks that our own byte layouts match the system's declarations.
#include <windows.h>
#include <winioctl.h>
#include <ntddscsi.h>

#include <cstddef>
#include <cstdlib>
#include <string>

#include "command/spti/spti_device_ops.h"
#include "command/spti/spti_decisions.h"
#include "command/spti/spti_layout.h"
#include "command/spti/spti_transport.h"
#include "core/win32_text.h"

namespace trevlomax {

namespace {

using namespace spti;

// These checks tie the constants the platform-independent SptiTransport encodes with to the
// Windows SDK declarations, so any mismatch stops the build instead of sending a misshaped
// request.
static_assert(kIoctlScsiPassThroughDirect == IOCTL_SCSI_PASS_THROUGH_DIRECT);
static_assert(kIoctlScsiGetAddress == IOCTL_SCSI_GET_ADDRESS);
static_assert(kIoctlStorageQueryProperty == IOCTL_STORAGE_QUERY_PROPERTY);
// The exclusive-access code is compared with one built by CTL_CODE from the CD-ROM device type,
// its function number, the buffered method and read/write access.
static_assert(kIoctlCdromExclusiveAccess == CTL_CODE(FILE_DEVICE_CD_ROM, 0x0017, METHOD_BUFFERED,
                                                      FILE_READ_ACCESS | FILE_WRITE_ACCESS));

// With the header size and every field offset equal, the encoded block matches
// SCSI_PASS_THROUGH_DIRECT byte for byte, and the sense bytes the transport reads at
// ptd::HeaderSize sit right after the header.
static_assert(sizeof(SCSI_PASS_THROUGH_DIRECT) == ptd::HeaderSize);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, Length) == ptd::Length);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, ScsiStatus) == ptd::ScsiStatus);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, PathId) == ptd::PathId);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, TargetId) == ptd::TargetId);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, Lun) == ptd::Lun);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, CdbLength) == ptd::CdbLength);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoLength) == ptd::SenseInfoLength);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataIn) == ptd::DataIn);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataTransferLength) == ptd::DataTransferLength);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, TimeOutValue) == ptd::TimeOutValue);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataBuffer) == ptd::DataBuffer);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoOffset) == ptd::SenseInfoOffset);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, Cdb) == ptd::Cdb);
// The direction values written into DataIn must be the ones the driver expects for out, in and no
// data.
static_assert(SCSI_IOCTL_DATA_OUT == ptd::kDataOut && SCSI_IOCTL_DATA_IN == ptd::kDataIn &&
              SCSI_IOCTL_DATA_UNSPECIFIED == ptd::kDataUnspecified);

// QueryAddress hands a kScsiAddressSize buffer to IOCTL_SCSI_GET_ADDRESS, so the port, path,
// target and LUN must sit at bytes 4 to 7 of it.
static_assert(sizeof(SCSI_ADDRESS) == kScsiAddressSize);
static_assert(offsetof(SCSI_ADDRESS, PortNumber) == 4 && offsetof(SCSI_ADDRESS, PathId) == 5 &&
              offsetof(SCSI_ADDRESS, TargetId) == 6 && offsetof(SCSI_ADDRESS, Lun) == 7);

// QueryLimits sends an adapter, standard-query property request and reads the maximum transfer
// length and alignment mask at these offsets of the answer.
static_assert(sizeof(STORAGE_PROPERTY_QUERY) == kPropertyQuerySize);
static_assert(StorageAdapterProperty == 1 && PropertyStandardQuery == 0);
static_assert(sizeof(STORAGE_ADAPTER_DESCRIPTOR) == kAdapterDescriptorSize);
static_assert(offsetof(STORAGE_ADAPTER_DESCRIPTOR, MaximumTransferLength) == kAdapterMaxTransfer);
static_assert(offsetof(STORAGE_ADAPTER_DESCRIPTOR, AlignmentMask) == kAdapterAlignmentMask);

// The transport compares errors with its own win32 constants, such as skipping file-not-found
// paths in Open, so these must equal what GetLastError returns.
static_assert(ERROR_INVALID_FUNCTION == win32::kInvalidFunction && ERROR_FILE_NOT_FOUND == win32::kFileNotFound &&
              ERROR_PATH_NOT_FOUND == win32::kPathNotFound && ERROR_ACCESS_DENIED == win32::kAccessDenied &&
              ERROR_SHARING_VIOLATION == win32::kSharingViolation && ERROR_NOT_SUPPORTED == win32::kNotSupported &&
              ERROR_INVALID_PARAMETER == win32::kInvalidParameter);
// Equal sizes let a HANDLE pass through SptiHandle and back by reinterpret_cast without losing
// bits.
static_assert(sizeof(HANDLE) == sizeof(SptiHandle));

// A stateless adapter: each call goes straight to one Win32 function and turns its outcome into a
// bool or handle plus a Win32 error code.
class Win32SptiOps : public SptiDeviceOps {
 public:
  SptiHandle Open(const std::string& path, uint32_t& error) override {
    // Read and write access with read/write sharing lets the open succeed while other programs
    // have the drive open; OPEN_EXISTING makes a missing path fail with a not-found error, which
    // Open skips quietly.
    const HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      error = GetLastError();
      return kNoSptiHandle;
    }
    // Zeroed on success so the caller never reads an error left over from an earlier call.
    error = 0;
    return reinterpret_cast<SptiHandle>(h);
  }

  bool Control(SptiHandle handle, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
               uint32_t& returned, uint32_t& error) override {
    DWORD got = 0;
    // DeviceIoControl takes a non-const input pointer, hence the cast; with no OVERLAPPED and a
    // handle opened without overlapped flags, the call returns only when the request has finished.
    const BOOL ok = DeviceIoControl(reinterpret_cast<HANDLE>(handle), code, const_cast<void*>(in), inSize, out,
                                    outSize, &got, nullptr);
    // The byte count is passed on even on failure; the error is 0 whenever the call succeeded.
    returned = got;
    error = ok ? 0 : GetLastError();
    return ok != FALSE;
  }

  // The result of CloseHandle is not reported; the transport has nothing to do about a failed
  // close.
  void Close(SptiHandle handle) override { CloseHandle(reinterpret_cast<HANDLE>(handle)); }
};

}  // namespace

std::unique_ptr<SptiDeviceOps> MakeWin32SptiOps() { return std::make_unique<Win32SptiOps>(); }

// The device paths come from DevicePaths given the variable's value, which is null when the
// variable is unset.
std::unique_ptr<Transport> MakeSptiTransport() {
  return MakeSptiTransport(DevicePaths(std::getenv(kSptiDevicesVariable)), MakeWin32SptiOps());
}

}  // namespace trevlomax
