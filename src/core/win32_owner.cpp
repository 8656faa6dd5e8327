/*
 * Reads who owns a Windows file or kernel object and sorts the owner into administrators, system,
 * running user or other, adding a printable account name. It also tells whether the process runs
 * elevated. Each token call opens the process token for one query and closes it again.
 */
#include "core/win32_owner.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "core/win32_text.h"

namespace trevlomax {

namespace {

// The token's user SID, as bytes.
std::vector<BYTE> RunningUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  // This sizing call is expected to fail and only fills in the buffer size needed.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  std::vector<BYTE> sid;
  // A size of 0 or a failed read leaves the SID empty, which OwnerOf then never matches as the
  // running user.
  if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    const PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    const auto* bytes = static_cast<const BYTE*>(user);
    // The SID is copied because it points into buffer, which is freed on return.
    sid.assign(bytes, bytes + GetLengthSid(user));
  }
  CloseHandle(token);
  return sid;
}

std::string SidName(PSID sid) {
  wchar_t name[256];
  wchar_t domain[256];
  DWORD nameSize = 256;
  DWORD domainSize = 256;
  SID_NAME_USE use{};
  // A name that does not fit 256 characters, or an account that cannot be looked up, falls back to
  // the SID in its string form.
  if (LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use))
    return Narrow(domainSize ? std::wstring(domain) + L"\\" + name : std::wstring(name));
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return "an unnamed account";
  std::string result = Narrow(text);
  LocalFree(text);
  return result;
}

ObjectOwner OwnerOf(HANDLE handle, SE_OBJECT_TYPE type) {
  ObjectOwner result;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // The owner SID points into descriptor. On failure the default ObjectOwner is returned, after
  // freeing whatever descriptor was handed back.
  if (GetSecurityInfo(handle, type, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &descriptor) !=
          ERROR_SUCCESS ||
      !owner) {
    if (descriptor) LocalFree(descriptor);
    return result;
  }
  using win32_access::Owner;
  std::vector<BYTE> self = RunningUserSid();
  // Administrators and the system are checked before the running user, so a user that is the owner
  // under either of them is reported as that group.
  if (IsWellKnownSid(owner, WinBuiltinAdministratorsSid)) {
    result.owner = Owner::kAdministrators;
  } else if (IsWellKnownSid(owner, WinLocalSystemSid)) {
    result.owner = Owner::kSystem;
  } else if (!self.empty() && EqualSid(owner, self.data())) {
    result.owner = Owner::kRunningUser;
  } else {
    result.owner = Owner::kOther;
  }
  // The name is read while descriptor is still allocated, because owner lives inside it.
  result.name = SidName(owner);
  LocalFree(descriptor);
  return result;
}

}  // namespace

ObjectOwner FileOwner(void* handle) { return OwnerOf(handle, SE_FILE_OBJECT); }
ObjectOwner KernelObjectOwner(void* handle) { return OwnerOf(handle, SE_KERNEL_OBJECT); }

bool RunningElevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  // Any failure to open or read the token counts as not elevated.
  const bool ok = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
                  elevation.TokenIsElevated != 0;
  CloseHandle(token);
  return ok;
}

}  // namespace trevlomax
