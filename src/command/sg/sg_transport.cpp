// The sg backend: every sg node opened once, CD/DVD devices reached by DriveAddress through SG_IO.
#include "command/sg/sg_transport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>

namespace trevlomax {

namespace {

constexpr uint8_t kCdDvdType = 5;
constexpr uint8_t kSenseBufferSize = 32;

struct Node {
  int fd = -1;
  DeviceId id;
  std::string path;
  bool exclusive = false;
};

class SgTransport : public Transport {
 public:
  SgTransport(std::string directory, std::unique_ptr<SgDeviceOps> ops)
      : directory_(std::move(directory)), ops_(std::move(ops)) {}
  ~SgTransport() override { Release(); }

  bool Open(std::string& reason) override {
    reason.clear();
    const std::vector<std::string> paths = ops_->ListNodes(directory_);
    if (paths.empty()) {
      reason = "no SCSI generic devices in " + directory_ + " (is the sg module loaded?)";
      return false;
    }
    std::string firstProblem;
    for (const std::string& path : paths) {
      int error = 0;
      const int fd = ops_->Open(path, error);
      if (fd < 0) {
        if (firstProblem.empty()) firstProblem = OpenFailureReason(path, error);
        continue;
      }
      Node node;
      node.fd = fd;
      node.path = path;
      if (!ops_->ScsiId(fd, node.id, error)) {
        if (firstProblem.empty())
          firstProblem = error != 0 ? path + ": not a SCSI generic device (" + std::strerror(error) + ")"
                                    : path + ": SCSI address out of range";
        ops_->Close(fd);
        continue;
      }
      nodes_.push_back(node);
    }
    std::stable_sort(nodes_.begin(), nodes_.end(), [](const Node& a, const Node& b) {
      return std::tie(a.id.host, a.id.channel, a.id.target, a.id.lun) <
             std::tie(b.id.host, b.id.channel, b.id.target, b.id.lun);
    });
    reason = firstProblem;
    return !nodes_.empty();
  }

  std::vector<DeviceId> Enumerate() override {
    std::vector<DeviceId> ids;
    for (const Node& n : nodes_) ids.push_back(n.id);
    return ids;
  }

  TransportResult Execute(const TransportRequest& request, uint8_t* sense) override {
    TransportResult result;
    const Node* node = Find(request.address);
    // A node whose exclusive reopen failed has no descriptor: the update stopped before it.
    if (node == nullptr || node->fd < 0) return result;
    uint8_t delivered[kSenseBufferSize] = {};
    SgIoCommand command;
    command.cdb = request.cdb;
    command.direction = request.direction;
    command.length = request.length;
    command.buffer = request.buffer;
    command.timeoutMs = static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t{request.timeoutSeconds} * 1000u, UINT32_MAX));
    command.sense = delivered;
    command.senseMax = kSenseBufferSize;
    const SgCompletion completion = ops_->Io(node->fd, command);
    result.ok = SgCompletedGood(completion);
    result.status = completion.status;
    result.hostStatus = completion.hostStatus;
    result.driverStatus = completion.driverStatus;
    result.residual = completion.resid;
    const size_t written = std::min<size_t>(completion.senseWritten, kSenseBufferSize);
    result.senseDelivered = NormalizeSense(delivered, written, sense, kSenseAreaSize);
    return result;
  }

  bool SetTimeout(uint16_t address, uint32_t) override {
    // SG_IO carries the time-out with every command; a setting only needs a drive to apply to.
    return Find(address) != nullptr;
  }

  // Our own descriptor from enumeration would make O_EXCL fail: it is given up and the node opened
  // again exclusively. When others have it open, the kernel allows no O_EXCL: a shared open then
  // tells whether one of them holds it exclusively.
  DriveClaim ClaimForUpdate(uint16_t address, std::string& detail) override {
    detail.clear();
    Node* node = const_cast<Node*>(Find(address));
    if (node == nullptr || node->exclusive) return DriveClaim::Exclusive;
    ops_->Close(node->fd);
    int error = 0;
    node->fd = ops_->OpenExclusive(node->path, error);
    if (node->fd >= 0) {
      node->exclusive = true;
      return StillTheDrive(*node, detail) ? DriveClaim::Exclusive : DriveClaim::Gone;
    }
    const int exclusiveError = error;
    node->fd = ops_->Open(node->path, error);
    if (node->fd >= 0) {
      if (!StillTheDrive(*node, detail)) return DriveClaim::Gone;
      detail = node->path + " is open in another program (" + std::strerror(exclusiveError) +
               "), so it cannot be held exclusively";
      return DriveClaim::Shared;
    }
    if (error == ENOENT || error == ENXIO || error == ENODEV) {
      detail = node->path + " is gone (" + std::string(std::strerror(error)) + "): the drive was unplugged";
      return DriveClaim::Gone;
    }
    detail = error == EBUSY ? node->path + " is held exclusively by another program"
                            : "cannot open " + node->path + " again: " + std::strerror(error);
    return DriveClaim::HeldByOther;
  }

  std::string NodeName(uint16_t address) const override {
    const Node* node = Find(address);
    return node ? node->path : std::string();
  }

  void Release() override {
    for (const Node& n : nodes_)
      if (n.fd >= 0) ops_->Close(n.fd);
    nodes_.clear();
  }

 private:
  // The node is opened again by its path: if the drive was unplugged and the node number given to
  // another device since, the new descriptor leads there. Its address and type must be those that
  // enumeration found; otherwise it is closed and nothing is sent through it.
  bool StillTheDrive(Node& node, std::string& detail) {
    DeviceId now;
    int error = 0;
    const bool read = ops_->ScsiId(node.fd, now, error);
    if (read && now.host == node.id.host && now.channel == node.id.channel && now.target == node.id.target &&
        now.lun == node.id.lun && now.type == node.id.type)
      return true;
    ops_->Close(node.fd);
    node.fd = -1;
    node.exclusive = false;
    detail = read ? node.path + " now leads to another device (adapter " + std::to_string(now.host) + ", target " +
                        std::to_string(now.target) + ", LUN " + std::to_string(now.lun) + ", type " +
                        std::to_string(now.type) + ") than the drive found at start (adapter " +
                        std::to_string(node.id.host) + ", target " + std::to_string(node.id.target) +
                        "): the drive was unplugged or replaced"
                  : node.path + " no longer answers for the drive found at start (" +
                        std::string(error ? std::strerror(error) : "no address") + "): the drive was unplugged";
    return false;
  }

  // The first CD/DVD device at LUN 0 with this address, in scan order, as enumeration took it:
  // no other kind of device can ever be sent a command.
  const Node* Find(uint16_t address) const {
    for (const Node& n : nodes_) {
      if (n.id.type == kCdDvdType && n.id.lun == 0 && (n.id.host << 8 | n.id.target) == address)
        return &n;
    }
    return nullptr;
  }

  std::string directory_;
  std::unique_ptr<SgDeviceOps> ops_;
  std::vector<Node> nodes_;
};

}  // namespace

std::string OpenFailureReason(const std::string& path, int error) {
  std::string reason = "cannot open " + path + ": " + std::strerror(error);
  if (error == EACCES || error == EPERM) reason += " \xE2\x80\x94 run as root";
  return reason;
}

std::unique_ptr<Transport> MakeSgTransport(const std::string& deviceDirectory,
                                           std::unique_ptr<SgDeviceOps> ops) {
  if (!ops) ops = MakeLinuxSgOps();
  return std::make_unique<SgTransport>(deviceDirectory, std::move(ops));
}

std::unique_ptr<Transport> MakeSgTransport() { return MakeSgTransport("/dev", nullptr); }

}  // namespace trevlomax
