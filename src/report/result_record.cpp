#include "report/result_record.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>

#include "core/version.h"
#include "os/safe_files.h"
#include "run/texts.h"

namespace trevlomax {

namespace {

// Fields in the order the documentation lists them.
using json = nlohmann::ordered_json;

std::string Hex4(uint16_t address) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", address);
  return text;
}

json OrNull(const std::string& s) { return s.empty() ? json(nullptr) : json(s); }

json DriveJson(const DriveRecord& d) {
  return json{{"node", OrNull(d.node)},
              {"address", Hex4(d.address)},
              {"adapter", d.address >> 8},
              {"target", d.address & 0xFF},
              {"vendor", d.vendor},
              {"product", d.product},
              {"revisionBefore", OrNull(d.revisionBefore)},
              {"revisionAfter", OrNull(d.revisionAfter)},
              {"updated", d.updated}};
}

}  // namespace

std::string ResultRecordJson(Outcome outcome, int32_t exitCode, const RunRecord& record,
                             const ResultContext& context, const std::string& errorText) {
  json j;
  j["schema"] = 1;
  j["tool"] = "trevlomax";
  j["toolVersion"] = TREVLOMAX_VERSION_TEXT;
  j["outcome"] = OutcomeName(outcome);
  j["exitCode"] = exitCode;
  j["simulated"] = context.simulated;
  j["package"] = json{{"model", context.packageModel}, {"version", context.packageVersion}};
  // A silent run goes on from the "no device" box to the procedure's own closing message, which
  // blames a drive there is not.
  const std::string& message = outcome == Outcome::NoDrive && record.noDeviceShown ? std::string(texts::kNoDevice) : record.message;
  j["message"] = OrNull(errorText.empty() ? message : errorText);
  j["cause"] = OrNull(record.cause);
  if (record.lastSense) {
    const auto& s = *record.lastSense;
    char text[16];
    std::snprintf(text, sizeof text, "%x/%02x/%02x", s[0], s[1], s[2]);
    j["lastSense"] = json{{"key", s[0]}, {"asc", s[1]}, {"ascq", s[2]}, {"text", text}};
  } else {
    j["lastSense"] = nullptr;
  }
  j["drives"] = json::array();
  for (const DriveRecord& d : record.drives) j["drives"].push_back(DriveJson(d));
  // Texts from a drive are bytes, not necessarily UTF-8: replaced rather than refused.
  return j.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

bool ResultGoesToStream(const std::string& path) {
  return path == "-" || IsFifoOrCharacterDevice(path);
}

bool WriteResultFile(const std::string& path, const std::string& text, std::string& error) {
  if (path == "-") {
    // After whatever the run has printed so far.
    std::cout.flush();
    std::fflush(stdout);
    return WriteAll(1, text.data(), text.size(), "standard output", error);
  }
  return ReplaceFile(path, text.data(), text.size(), kFileMode, error);
}

}  // namespace trevlomax
