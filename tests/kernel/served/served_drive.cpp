// A drive of our own behind the real kernel: serves the emulated drives of a drive set (the same
// JSON files as --simulate=) through LIO's TCM-User backstore, one uio device per drive, so that
// the kernel's sr and sg attach to them as to real CD/DVD drives. Every command a drive received
// goes to the log as the tool's trace writes it, without the time-out (a drive never learns it):
//   ADDR CDB DIR LEN RESULT [crc32=XXXXXXXX]
// Lines starting with '#' are notes (a task management function, an abort).
//
//   trevlomax_served_drive --drives FILE --log FILE [--record FILE] [--times FILE] /dev/uioN...
// --record: every WRITE BUFFER as received (CDB, length, data) for sgio_loop to send again;
// --times: the arrival of every WRITE BUFFER in microseconds of the monotonic clock, a line each.
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "command/trace_format.h"
#include "served/tcmu_ring.h"
#include "simulator/drive_json.h"
#include "simulator/emulated_drive.h"

namespace trevlomax::served {
namespace {

struct Served {
  int fd = -1;
  std::string path;
  Ring ring;
  std::unique_ptr<emulated::EmulatedDrive> drive;
};

// Real time, and a sleep that a drive leaves early when the kernel aborts the command it is
// running: the host has given up on it, as on a real drive that gets the abort.
class ServerSystem : public System {
 public:
  uint64_t NowMs() override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
  void SleepMs(uint32_t ms) override {
    const uint64_t end = NowMs() + ms;
    while (NowMs() < end) {
      if (running_ && Aborted()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint64_t>(10, end - NowMs())));
    }
  }
  bool WaitFor(Completion& completion, uint32_t) override { return completion.Done(); }
  void RequestReboot() override {}

  void Running(const Ring* ring, uint16_t cmdId) {
    running_ = ring;
    cmdId_ = cmdId;
    aborted_ = false;
  }
  bool Aborted() {
    if (!aborted_ && running_)
      for (const RingEntry& e : running_->Ahead())
        if (e.kind == RingEntry::Kind::TaskManagement && e.abort)
          for (uint16_t id : e.named) aborted_ = aborted_ || id == cmdId_;
    return aborted_;
  }

 private:
  const Ring* running_ = nullptr;
  uint16_t cmdId_ = 0;
  bool aborted_ = false;
};

// The entry does not say which way the data goes: the opcode does.
Direction DirectionOf(const uint8_t* cdb, uint64_t length) {
  switch (cdb[0]) {
    case 0x3B: return Direction::Out;  // WRITE BUFFER
    case 0x00: return Direction::None;  // TEST UNIT READY
    case 0x12: return Direction::In;   // INQUIRY
    case 0xF3:
      if (cdb[2] == 0x01 || cdb[2] == 0x82) return Direction::Out;
      return cdb[2] == 0x80 ? Direction::None : Direction::In;
    default: return length > 0 ? Direction::In : Direction::None;
  }
}

class Log {
 public:
  explicit Log(const std::string& path) : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644)) {}
  ~Log() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Open() const { return fd_ >= 0; }
  // One write per line, so a reader sees whole lines the moment the command is answered.
  void Line(std::string text) {
    text += '\n';
    if (::write(fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::perror("log");
  }

 private:
  int fd_;
};

std::string DriveLine(const TransportRequest& request, const TransportResult& result, const uint8_t* sense) {
  std::string line = FormatTraceLine(TraceEntryOf(request, result, sense));
  const size_t t = line.find(" t=");
  return line.erase(t, line.find(' ', t + 1) - t);
}

// What the benchmark reads: the WRITE BUFFER commands, their data and when they arrived.
struct Recorders {
  FILE* record = nullptr;
  FILE* times = nullptr;
};

void Note(const Recorders& r, const TransportRequest& request) {
  if (request.cdb[0] != 0x3B) return;
  if (r.times) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::fprintf(r.times, "%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
  }
  if (r.record) {
    const uint8_t length[4] = {static_cast<uint8_t>(request.length), static_cast<uint8_t>(request.length >> 8),
                               static_cast<uint8_t>(request.length >> 16), static_cast<uint8_t>(request.length >> 24)};
    std::fwrite(request.cdb, 1, sizeof request.cdb, r.record);
    std::fwrite(length, 1, sizeof length, r.record);
    std::fwrite(request.buffer, 1, request.length, r.record);
  }
}

void Serve(Served& s, const RingEntry& e, ServerSystem& system, Log& log, const Recorders& recorders) {
  const auto& description = s.drive->Description();
  uint64_t total = 0;
  for (const DataSegment& d : e.data) {
    if (!s.ring.Fits(d)) {
      log.Line("# command " + std::to_string(e.cmdId) + ": data outside the map");
      s.ring.Complete(0x02, {0x70, 0, 0x04, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x44, 0, 0, 0, 0, 0}, nullptr);
      return;
    }
    total += d.length;
  }
  TransportRequest request;
  request.address = static_cast<uint16_t>(description.adapter << 8 | description.target);
  std::memcpy(request.cdb, e.cdb, std::min<uint32_t>(e.cdbLength, sizeof request.cdb));
  request.direction = DirectionOf(request.cdb, total);
  std::vector<uint8_t> buffer(total);
  if (request.direction == Direction::Out) {
    size_t at = 0;
    for (const DataSegment& d : e.data) {
      std::memcpy(buffer.data() + at, s.ring.Bytes(d), d.length);
      at += d.length;
    }
  }
  request.length = static_cast<uint32_t>(total);
  request.buffer = buffer.data();
  request.timeoutSeconds = 0;  // the drive never learns the host's time-out
  Note(recorders, request);

  uint8_t area[kSenseAreaSize] = {};
  system.Running(&s.ring, e.cmdId);
  TransportResult result;
  std::vector<uint8_t> sense;
  try {
    result = s.drive->Execute(request, area);
    sense = s.drive->LastDeviceSense();
  } catch (const std::exception& failure) {
    log.Line(std::string("# the drive failed: ") + failure.what());
    result = {};
  }
  const bool aborted = system.Aborted();
  system.Running(nullptr, 0);

  uint8_t status = result.status;
  if (aborted) {
    // The host has given up on this command: it sees no answer, whatever the drive did.
    log.Line("# command " + std::to_string(e.cmdId) + " aborted by the host");
    result = {};
    status = 0x40;  // TASK ABORTED; the kernel drops it
    sense.clear();
  } else if (!result.ok && status == 0) {
    // A host-side failure in the drive set (host or driver status) has no shape on a real wire.
    log.Line("# command " + std::to_string(e.cmdId) + ": the drive set asks for a host failure; sent as CHECK CONDITION");
    status = 0x02;
  }
  log.Line(DriveLine(request, result, area));

  uint64_t readLength = total;
  if (request.direction == Direction::In) {
    if (result.residual > 0 && static_cast<uint64_t>(result.residual) <= total) readLength = total - result.residual;
    size_t at = 0;
    for (const DataSegment& d : e.data) {
      std::memcpy(s.ring.Bytes(d), buffer.data() + at, d.length);
      at += d.length;
    }
  }
  s.ring.Complete(status, sense, readLength < total ? &readLength : nullptr);
}

// Tells the kernel that answers are in the ring.
void Kick(const Served& s) {
  const uint32_t any = 0;
  if (::write(s.fd, &any, sizeof any) < 0) std::perror("kick");
}

bool MapSize(const std::string& uioPath, size_t& size, std::string& why) {
  const std::string name = uioPath.substr(uioPath.find_last_of('/') + 1);
  std::ifstream in("/sys/class/uio/" + name + "/maps/map0/size");
  std::string text;
  if (!(in >> text)) {
    why = "no map size for " + uioPath;
    return false;
  }
  size = std::stoull(text, nullptr, 0);
  return true;
}

int Run(int argc, char** argv) {
  std::string drivesFile, logFile, recordFile, timesFile;
  std::vector<std::string> uios;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--drives" && i + 1 < argc) drivesFile = argv[++i];
    else if (a == "--log" && i + 1 < argc) logFile = argv[++i];
    else if (a == "--record" && i + 1 < argc) recordFile = argv[++i];
    else if (a == "--times" && i + 1 < argc) timesFile = argv[++i];
    else uios.push_back(a);
  }
  if (drivesFile.empty() || logFile.empty() || uios.empty()) {
    std::fprintf(stderr, "usage: trevlomax_served_drive --drives FILE --log FILE /dev/uioN...\n");
    return 2;
  }
  std::string error;
  auto set = emulated::ReadDriveSetFile(drivesFile, nullptr, error);
  if (!set) {
    std::fprintf(stderr, "served drive: %s\n", error.c_str());
    return 2;
  }
  if (set->size() != uios.size()) {
    std::fprintf(stderr, "served drive: %zu drives in %s, %zu uio devices\n", set->size(), drivesFile.c_str(),
                 uios.size());
    return 2;
  }
  Log log(logFile);
  if (!log.Open()) {
    std::perror(logFile.c_str());
    return 2;
  }
  Recorders recorders;
  // Unbuffered: the server ends by a signal, and the reader comes right after.
  if (!recordFile.empty() && (recorders.record = std::fopen(recordFile.c_str(), "wb"))) std::setvbuf(recorders.record, nullptr, _IONBF, 0);
  if (!timesFile.empty() && (recorders.times = std::fopen(timesFile.c_str(), "w"))) std::setvbuf(recorders.times, nullptr, _IONBF, 0);
  ServerSystem system;
  std::vector<Served> served(uios.size());
  for (size_t i = 0; i < uios.size(); ++i) {
    Served& s = served[i];
    s.path = uios[i];
    size_t size = 0;
    s.fd = ::open(s.path.c_str(), O_RDWR | O_CLOEXEC);
    if (s.fd < 0 || !MapSize(s.path, size, error)) {
      std::fprintf(stderr, "served drive: %s: %s\n", s.path.c_str(), s.fd < 0 ? std::strerror(errno) : error.c_str());
      return 1;
    }
    void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, s.fd, 0);
    if (map == MAP_FAILED || !s.ring.Attach(static_cast<uint8_t*>(map), size, error)) {
      std::fprintf(stderr, "served drive: %s: %s\n", s.path.c_str(), map == MAP_FAILED ? std::strerror(errno) : error.c_str());
      return 1;
    }
    s.drive = std::make_unique<emulated::EmulatedDrive>(std::move((*set)[i]), system);
  }
  std::fprintf(stderr, "served drive: serving %zu drive(s)\n", served.size());

  std::vector<pollfd> fds;
  for (const Served& s : served) fds.push_back({s.fd, POLLIN, 0});
  for (;;) {
    // Entries may be waiting already (queued before we opened the device): look before waiting.
    for (Served& s : served) {
      bool skipped = false;
      while (s.ring.HasEntry()) {
        const RingEntry e = s.ring.Peek();
        if (e.length == 0) break;
        if (e.kind == RingEntry::Kind::Command) {
          Serve(s, e, system, log, recorders);
          Kick(s);  // the host waits for this answer now
        } else {
          if (e.kind == RingEntry::Kind::TaskManagement)
            log.Line(std::string("# task management") + (e.abort ? " (abort)" : "") + " for " +
                     std::to_string(e.named.size()) + " command(s)");
          s.ring.Skip();
          skipped = true;
        }
      }
      if (skipped) Kick(s);
    }
    if (::poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR) return 1;
    for (size_t i = 0; i < served.size(); ++i) {
      uint32_t count;
      if ((fds[i].revents & POLLIN) && ::read(served[i].fd, &count, sizeof count) < 0 && errno != EAGAIN) return 1;
    }
  }
}

}  // namespace
}  // namespace trevlomax::served

int main(int argc, char** argv) { return trevlomax::served::Run(argc, argv); }
