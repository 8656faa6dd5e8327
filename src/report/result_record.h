#pragma once
// The result record of --result=FILE: one JSON object a script reads after the run
// (docs/result-record.md describes every field).
#include <cstdint>
#include <string>

#include "report/run_record.h"

namespace trevlomax {

struct ResultContext {
  bool simulated = false;
  std::string packageModel, packageVersion;
};

// The record's text.
std::string ResultRecordJson(Outcome outcome, int32_t exitCode, const RunRecord& record,
                             const ResultContext& context, const std::string& errorText);

// Replaces `path` as a whole (a temporary in the same directory, renamed over it); "-" is
// standard output, and a FIFO or character device is written in place (src/os/safe_files.h:
// a link, directory, socket or block device is refused). False with `error` on failure.
bool WriteResultFile(const std::string& path, const std::string& text, std::string& error);

// "-", a FIFO or a character device: a stream that cannot take back what it was given, so the
// record goes there once, at the end of the run, rather than "interrupted" first.
bool ResultGoesToStream(const std::string& path);

}  // namespace trevlomax
