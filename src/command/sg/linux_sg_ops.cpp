// The kernel side of the sg backend: the node directory, open(2), SG_GET_SCSI_ID and SG_IO.
#include <dirent.h>
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "command/sg/sg_device_ops.h"
#include "command/sg/sg_io_header.h"
#include "command/sg/sg_nodes.h"

namespace trevlomax {

namespace {

// Each method maps one interface call onto one system call. errno is read right after the call
// that failed, before anything else can change it.
class LinuxSgOps : public SgDeviceOps {
 public:
  std::vector<std::string> ListNodes(const std::string& directory) override {
    return ListSgNodes(directory);
  }

  int Open(const std::string& path, int& error) override {
    // O_NONBLOCK only keeps open(2) from waiting on an exclusive holder; SG_IO still blocks.
    return OpenWith(path, O_RDWR | O_NONBLOCK | O_CLOEXEC, error);
  }

  int OpenExclusive(const std::string& path, int& error) override {
    return OpenWith(path, O_RDWR | O_NONBLOCK | O_CLOEXEC | O_EXCL, error);
  }

  // error is set to 0 on success, so the caller can test error alone.
  static int OpenWith(const std::string& path, int flags, int& error) {
    const int fd = ::open(path.c_str(), flags);
    error = fd < 0 ? errno : 0;
    return fd;
  }

  bool ScsiId(int fd, DeviceId& id, int& error) override {
    struct sg_scsi_id raw;
    // Zeroed first, so any field the ioctl leaves unwritten reads as zero.
    std::memset(&raw, 0, sizeof raw);
    if (::ioctl(fd, SG_GET_SCSI_ID, &raw) < 0) {
      error = errno;
      return false;
    }
    // error stays 0 when the range check below fails. This is how a caller tells an address that
    // does not fit 8 bits (host 300, say) from a failed ioctl.
    error = 0;
    if (raw.host_no < 0 || raw.host_no > 255 || raw.channel < 0 || raw.channel > 255 ||
        raw.scsi_id < 0 || raw.scsi_id > 255 || raw.lun < 0 || raw.lun > 255)
      return false;
    id.host = static_cast<uint8_t>(raw.host_no);
    id.channel = static_cast<uint8_t>(raw.channel);
    id.target = static_cast<uint8_t>(raw.scsi_id);
    id.lun = static_cast<uint8_t>(raw.lun);
    // Only the low five bits, the peripheral device type; enumeration keeps type 5.
    id.type = static_cast<uint8_t>(raw.scsi_type & 0x1F);
    return true;
  }

  SgCompletion Io(int fd, const SgIoCommand& command) override {
    uint8_t cdb[12];
    // The header is built over this local copy of the 12 CDB bytes, which lives until the ioctl
    // returns.
    std::memcpy(cdb, command.cdb, sizeof cdb);
    sg_io_hdr_t header = MakeSgIoHeader(command, cdb);
    // Never retried on EINTR: the command may have reached the drive already.
    const int rc = ::ioctl(fd, SG_IO, &header);
    return CompletionFromHeader(rc, header);
  }

  void Close(int fd) override { ::close(fd); }
};

}  // namespace

std::vector<std::string> ListSgNodes(const std::string& directory) {
  std::vector<std::pair<unsigned long, std::string>> found;
  // A directory that cannot be opened yields an empty list.
  if (DIR* dir = ::opendir(directory.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      // Accepts "sg" followed by one to ten digits, such as "sg0" or "sg12"; "sg" on its own and
      // "sgx" are skipped.
      if (name.size() < 3 || name.size() > 12 || name.compare(0, 2, "sg") != 0) continue;
      if (!std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      // Keyed by number, so the sort puts sg2 before sg10, where string order would put sg10
      // first.
      found.emplace_back(std::stoul(name.substr(2)), name);
    }
    ::closedir(dir);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  // A slash is added only when missing: "/dev" and "/dev/" both give "/dev/sg1". An empty
  // directory gives bare names.
  const std::string prefix = directory.empty() || directory.back() == '/' ? directory : directory + "/";
  for (const auto& f : found) paths.push_back(prefix + f.second);
  return paths;
}

std::unique_ptr<SgDeviceOps> MakeLinuxSgOps() { return std::make_unique<LinuxSgOps>(); }

}  // namespace trevlomax
