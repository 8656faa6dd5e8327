#pragma once
// Who owns an open Windows object (a file, a folder, a mutex), and whether this run holds the
// administrators' rights: what the access decisions of win32_access.h are fed.
#include <string>

#include "core/win32_access.h"

namespace trevlomax {

struct ObjectOwner {
  win32_access::Owner owner = win32_access::Owner::kUnknown;
  std::string name;  // DOMAIN\account, or the SID when it has no name
};

// `handle` needs READ_CONTROL.
ObjectOwner FileOwner(void* handle);
ObjectOwner KernelObjectOwner(void* handle);

// The process token is elevated (UAC) or is the administrators' own.
bool RunningElevated();

}  // namespace trevlomax
