#pragma once
// What the SPTI backend asks of Windows, behind a small interface so that its logic can be
// tested on any host: the Windows implementation (win32_spti_ops.cpp) is the only code that
// calls CreateFileW, DeviceIoControl and CloseHandle.
#include <cstdint>
#include <memory>
#include <string>

namespace trevlomax {

using SptiHandle = std::intptr_t;
inline constexpr SptiHandle kNoSptiHandle = -1;

// The Win32 error codes the backend tells apart.
namespace win32 {
inline constexpr uint32_t kInvalidFunction = 1;
inline constexpr uint32_t kFileNotFound = 2;
inline constexpr uint32_t kPathNotFound = 3;
inline constexpr uint32_t kAccessDenied = 5;
inline constexpr uint32_t kSharingViolation = 32;
inline constexpr uint32_t kNotSupported = 50;
inline constexpr uint32_t kInvalidParameter = 87;
}  // namespace win32

class SptiDeviceOps {
 public:
  virtual ~SptiDeviceOps() = default;
  // The device at `path` (UTF-8) opened for reading and writing, shared with other programs;
  // kNoSptiHandle with the Win32 error in `error`.
  virtual SptiHandle Open(const std::string& path, uint32_t& error) = 0;
  // One DeviceIoControl: `in` and `out` may be the same bytes. True with the bytes written to
  // `out` in `returned`, or false with the Win32 error in `error`.
  virtual bool Control(SptiHandle handle, uint32_t code, const void* in, uint32_t inSize, void* out,
                       uint32_t outSize, uint32_t& returned, uint32_t& error) = 0;
  virtual void Close(SptiHandle handle) = 0;
};

#ifdef _WIN32
std::unique_ptr<SptiDeviceOps> MakeWin32SptiOps();
#endif

}  // namespace trevlomax
