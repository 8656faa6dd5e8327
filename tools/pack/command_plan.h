#pragma once
// What the update will send for a package, step by step, read from the model table: the
// commands, how many of each, their lengths and CONTROL bytes, and where their bytes come from.
#include <cstdint>
#include <string>
#include <vector>

#include "package/package.h"
#include "models/model_table.h"

namespace trevlomax::pack {

struct PlanStep {
  std::string command;         // such as "WRITE BUFFER mode 5"
  std::string role;            // such as "pass 1", "open", "loader block"
  uint32_t count = 0;          // commands in this step
  uint32_t length = 0;         // data bytes of each command (0: none)
  int control = -1;            // CDB CONTROL byte; -1 when the command has none (vendor commands)
  int parameter = -1;          // the commit's parameter byte; -1 otherwise
  bool hasSource = false;      // the data are image bytes
  uint32_t sourceOffset = 0;   // image offset of the first command's bytes
  uint32_t deviceOffset = 0;   // device offset or address of the first command
  std::string condition;       // when the step is sent only sometimes
};

struct CommandPlan {
  const FamilyProtocol* protocol = nullptr;  // null: the model is in no family, nothing is sent
  bool fromDecodedMember = false;            // else from the image slot as stored
  std::vector<PlanStep> steps;
  uint32_t dataBlocks = 0;      // image blocks of the main transfer (without a loader)
  uint32_t dataBlockSize = 0;
  uint32_t passes = 0;          // WRITE BUFFER mode 5 passes (families with passes)
  uint32_t remainderNotSent = 0;  // TotalLength beyond the last whole block (block families)
  uint32_t imageEnd = 0;        // one past the highest image offset the main transfer reads
};

CommandPlan PlanCommands(const std::string& model, const TransferParameters& params, uint8_t flashOptions,
                         bool compressed);

}  // namespace trevlomax::pack
