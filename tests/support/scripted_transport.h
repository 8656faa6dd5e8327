#pragma once
// A Transport for tests: canned answers chosen by CDB prefix or by predicate, sense bytes,
// refused time-out settings, and a record of every request with its time-out and data-out bytes.
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "command/transport.h"
#include "core/system.h"

namespace trevlomax::testing {

struct ScriptedAnswer {
  bool ok = true;
  std::vector<uint8_t> dataIn;  // copied to the buffer (at most the request's length)
  std::vector<uint8_t> sense;   // delivered to the sense area when not empty
  uint32_t delayMs = 0;         // slept through the System given to the transport

  static ScriptedAnswer Good() { return {}; }
  static ScriptedAnswer Data(std::vector<uint8_t> bytes) {
    ScriptedAnswer a;
    a.dataIn = std::move(bytes);
    return a;
  }
  // CHECK CONDITION with fixed-format sense (0x70): key, ASC, ASCQ.
  static ScriptedAnswer Check(uint8_t key, uint8_t asc, uint8_t ascq) {
    ScriptedAnswer a;
    a.ok = false;
    a.sense.assign(18, 0);
    a.sense[0] = 0x70;
    a.sense[2] = key;
    a.sense[7] = 10;
    a.sense[12] = asc;
    a.sense[13] = ascq;
    return a;
  }
  // Failure without sense bytes (host or driver error).
  static ScriptedAnswer Fail() {
    ScriptedAnswer a;
    a.ok = false;
    return a;
  }
  ScriptedAnswer& After(uint32_t ms) {
    delayMs = ms;
    return *this;
  }
};

struct RecordedRequest {
  uint16_t address = 0;
  std::array<uint8_t, 12> cdb{};
  Direction direction = Direction::None;
  uint32_t length = 0;
  uint32_t timeoutSeconds = 0;
  std::vector<uint8_t> dataOut;  // the bytes sent, for data-out
};

class ScriptedTransport : public Transport {
 public:
  using Predicate = std::function<bool(const TransportRequest&)>;

  // Enumeration.
  bool openOk = true;
  std::string openReason;  // given back by Open (also on success: a warning)
  std::vector<DeviceId> devices;

  // Time-out settings: refused for these seconds values, or all.
  std::set<uint32_t> refusedTimeouts;
  bool refuseAllTimeouts = false;

  // Used for ScriptedAnswer::delayMs; no delay without it.
  System* system = nullptr;

  // Device nodes by drive address, as NodeName gives them; none unless set.
  std::map<uint16_t, std::string> nodes;

  // Answer for requests no rule matches.
  ScriptedAnswer fallback = ScriptedAnswer::Good();

  // Records.
  std::vector<RecordedRequest> requests;
  std::vector<std::pair<uint16_t, uint32_t>> timeoutRequests;  // every SetTimeout, also refused
  int openCalls = 0;
  int releaseCalls = 0;

  // Rules are tried in the order given; `times` < 0 never runs out.
  void When(Predicate predicate, ScriptedAnswer answer, int times = -1) {
    rules_.push_back({std::move(predicate), std::move(answer), times});
  }
  // Matches when the CDB starts with these bytes.
  void OnCdb(std::vector<uint8_t> prefix, ScriptedAnswer answer, int times = -1) {
    When(
        [prefix](const TransportRequest& r) {
          return prefix.size() <= 12 && std::equal(prefix.begin(), prefix.end(), r.cdb);
        },
        std::move(answer), times);
  }

  bool Open(std::string& reason) override {
    ++openCalls;
    reason = openReason;
    return openOk;
  }
  std::vector<DeviceId> Enumerate() override { return devices; }

  TransportResult Execute(const TransportRequest& request, uint8_t* sense) override {
    RecordedRequest rec;
    rec.address = request.address;
    std::copy(request.cdb, request.cdb + 12, rec.cdb.begin());
    rec.direction = request.direction;
    rec.length = request.length;
    rec.timeoutSeconds = request.timeoutSeconds;
    if (request.direction == Direction::Out)
      rec.dataOut.assign(request.buffer, request.buffer + request.length);
    requests.push_back(std::move(rec));

    const ScriptedAnswer answer = Pick(request);
    if (answer.delayMs != 0 && system != nullptr) system->SleepMs(answer.delayMs);
    if (request.direction == Direction::In) {
      const size_t n = std::min<size_t>(answer.dataIn.size(), request.length);
      if (n != 0) std::memcpy(request.buffer, answer.dataIn.data(), n);
    }
    TransportResult result;
    result.ok = answer.ok;
    if (!answer.sense.empty()) {
      std::memset(sense, 0, kSenseAreaSize);
      std::memcpy(sense, answer.sense.data(), std::min<size_t>(answer.sense.size(), kSenseAreaSize));
      result.senseDelivered = true;
    }
    return result;
  }

  bool SetTimeout(uint16_t address, uint32_t seconds) override {
    timeoutRequests.emplace_back(address, seconds);
    return !refuseAllTimeouts && refusedTimeouts.count(seconds) == 0;
  }
  void Release() override { ++releaseCalls; }
  DriveClaim ClaimForUpdate(uint16_t, std::string& detail) override {
    detail.clear();
    return DriveClaim::Exclusive;
  }

  std::string NodeName(uint16_t address) const override {
    const auto it = nodes.find(address);
    return it == nodes.end() ? std::string() : it->second;
  }

  // The opcodes sent, in order.
  std::vector<uint8_t> Opcodes() const {
    std::vector<uint8_t> ops;
    for (const auto& r : requests) ops.push_back(r.cdb[0]);
    return ops;
  }

 private:
  struct Rule {
    Predicate predicate;
    ScriptedAnswer answer;
    int times;
  };
  ScriptedAnswer Pick(const TransportRequest& request) {
    for (Rule& rule : rules_) {
      if (rule.times == 0 || !rule.predicate(request)) continue;
      if (rule.times > 0) --rule.times;
      return rule.answer;
    }
    return fallback;
  }
  std::vector<Rule> rules_;
};

}  // namespace trevlomax::testing
