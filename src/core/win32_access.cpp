#include "core/win32_access.h"

namespace trevlomax::win32_access {

bool Trusted(Owner owner) {
  return owner == Owner::kAdministrators || owner == Owner::kSystem || owner == Owner::kRunningUser;
}

std::string EntryRefusal(const EntryFacts& facts, bool folder) {
  if (facts.reparsePoint) return "it is a junction or symbolic link";
  if (folder && !facts.directory) return "not a folder";
  if (!folder && facts.directory) return "not a regular file";
  if (!Trusted(facts.owner)) {
    const std::string who = facts.ownerName.empty() ? "an unknown owner" : facts.ownerName;
    return "owned by " + who + ", not by the Administrators group, the system or the user running the tool";
  }
  return "";
}

namespace {

bool Separator(char c) { return c == '\\' || c == '/'; }

// The length of the root at the start of `path`.
size_t RootLength(const std::string& path) {
  if (path.size() >= 2 && Separator(path[0]) && Separator(path[1])) {
    // \\server\share\ (also \\?\c:\ and \\.\device\: the first two parts after the slashes).
    size_t at = 2;
    for (int parts = 0; parts < 2 && at < path.size(); ++parts) {
      while (at < path.size() && !Separator(path[at])) ++at;
      if (at < path.size()) ++at;
    }
    if (path.size() >= 6 && (path[2] == '?' || path[2] == '.') && Separator(path[3]) && path[5] == ':') {
      // \\?\c:\ : the drive is the root, not a share.
      return path.size() > 6 && Separator(path[6]) ? 7 : 6;
    }
    return at;
  }
  if (path.size() >= 2 && path[1] == ':') return path.size() >= 3 && Separator(path[2]) ? 3 : 2;
  if (!path.empty() && Separator(path[0])) return 1;
  return 0;
}

}  // namespace

FolderSteps SplitFolderPath(const std::string& path) {
  FolderSteps steps;
  const size_t rootLength = RootLength(path);
  steps.root = path.substr(0, rootLength);
  size_t at = rootLength;
  while (at < path.size()) {
    size_t end = at;
    while (end < path.size() && !Separator(path[end])) ++end;
    const std::string part = path.substr(at, end - at);
    // Each folder as the path names it up to its end, so that a message shows what was given.
    if (!part.empty() && part != ".") steps.below.push_back(path.substr(0, end));
    at = end + 1;
  }
  return steps;
}

std::string WalkFolders(FolderWalkOps& ops, const std::string& path) {
  for (const std::string& folder : SplitFolderPath(path).below) {
    uint32_t error = 0;
    std::optional<EntryFacts> facts = ops.Open(folder, error);
    if (!facts && (error == kFileNotFound || error == kPathNotFound)) {
      // Made by another run between the two calls: judged like any existing folder.
      if (!ops.CreateFolder(folder, error) && error != kAlreadyExists)
        return "cannot create the folder " + folder + ": " + ops.ErrorText(error);
      facts = ops.Open(folder, error);
    }
    if (!facts) return "cannot open the folder " + folder + ": " + ops.ErrorText(error);
    const std::string refusal = EntryRefusal(*facts, true);
    if (!refusal.empty()) return "cannot use the folder " + folder + ": " + refusal;
  }
  return "";
}

InstanceVerdict JudgeInstanceMutex(const MutexAttempt& attempt) {
  if (attempt.opened) {
    if (!attempt.existed) return InstanceVerdict::kHeld;
    return Trusted(attempt.owner) ? InstanceVerdict::kBusy : InstanceVerdict::kTaken;
  }
  if (attempt.error != kAccessDenied) return InstanceVerdict::kFailed;
  // A copy's mutex lets the administrators in; only a run without their rights is kept out.
  return attempt.elevated ? InstanceVerdict::kTaken : InstanceVerdict::kBusyNoAccess;
}

}  // namespace trevlomax::win32_access
