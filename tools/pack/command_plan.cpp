/*
 * Works out, from the model's family protocol and the package's transfer parameters, the ordered
 * commands an update would send, without sending anything. PlanCommands looks up the family and
 * passes one CommandPlan to the planner that matches the family's transfer protocol. That planner
 * appends steps and fills the block totals, remainder and image end. Step sets every field except
 * the source ones, which each planner sets afterwards on the data-carrying steps.
 */
#include "command_plan.h"

#include <algorithm>

namespace trevlomax::pack {

namespace {

// The FlashOptions bit that asks for the loader sequence; it takes effect only for models whose
// traits allow a loader.
constexpr uint8_t kLoaderOption = 0x02;     // FlashOptions bit 1
// The FlashOptions bit that switches the main download's CONTROL byte from 0x00 to 0x80.
constexpr uint8_t kControl80Option = 0x01;  // FlashOptions bit 0

// control defaults to -1 for vendor commands, which have no CDB CONTROL byte.
PlanStep Step(std::string command, std::string role, uint32_t count, uint32_t length, int control = -1) {
  PlanStep s;
  s.command = std::move(command);
  s.role = std::move(role);
  s.count = count;
  s.length = length;
  s.control = control;
  return s;
}

// One 6-byte mode 5 command with CONTROL 0xC0, carrying no image bytes, so hasSource stays false.
PlanStep CodeStep() {
  PlanStep s = Step("WRITE BUFFER mode 5", "compatibility code", 1, 6, 0xC0);
  s.condition = "only to a drive that reports no valid code in its vendor INQUIRY";
  return s;
}

// Adds one step per pass row. Each step writes to StartOffset, but its source base can differ per
// row, so imageEnd is the highest end over all passes. For example, 3 blocks from base 0x4000 end
// at 0x4000 + 3 * kWritePassBlockSize.
void PlanPasses(const FamilyProtocol& f, const TransferParameters& p, CommandPlan& plan) {
  // Unlike the download plan, the compatibility code step is added here only when the family asks
  // for it.
  if (f.sendsCompatCode) plan.steps.push_back(CodeStep());
  for (size_t i = 0; i < f.passes.size(); ++i) {
    const WritePassRow& row = f.passes[i];
    PlanStep s = Step("WRITE BUFFER mode 5", "pass " + std::to_string(i + 1), row.blockCount, kWritePassBlockSize,
               row.control);
    s.hasSource = true;
    // kFromStartOffset is a sentinel row value meaning "read from the package's StartOffset"
    // rather than from a fixed base.
    s.sourceOffset = row.sourceBase == kFromStartOffset ? p.StartOffset : row.sourceBase;
    s.deviceOffset = p.StartOffset;
    plan.steps.push_back(s);
    plan.dataBlocks += row.blockCount;
    plan.imageEnd = std::max(plan.imageEnd, s.sourceOffset + row.blockCount * kWritePassBlockSize);
  }
  plan.dataBlockSize = kWritePassBlockSize;
  plan.passes = static_cast<uint32_t>(f.passes.size());
}

void PlanVendorBlocks(const TransferParameters& p, uint8_t options, CommandPlan& plan) {
  // A zero BlockSize gives zero blocks instead of dividing by zero, and the whole TotalLength then
  // counts as not sent. With 0x1A000 bytes in 0x8000-byte blocks, 3 blocks go out and 0x2000 bytes
  // stay behind.
  const uint32_t blocks = p.BlockSize ? p.TotalLength / p.BlockSize : 0;
  PlanStep s = Step("vendor block write (F3 0F 82)", "blocks", blocks, p.BlockSize);
  s.hasSource = true;
  s.sourceOffset = s.deviceOffset = p.StartOffset;
  plan.steps.push_back(s);
  PlanStep commit = Step("vendor commit (F3 0F 80)", "commit", 1, 0);
  // The commit carries the whole FlashOptions byte as its parameter, not just one bit.
  commit.parameter = options;
  plan.steps.push_back(commit);
  plan.dataBlocks = blocks;
  plan.dataBlockSize = p.BlockSize;
  plan.remainderNotSent = p.BlockSize ? p.TotalLength % p.BlockSize : p.TotalLength;
  plan.imageEnd = p.StartOffset + blocks * p.BlockSize;
}

void PlanDownload(const std::string& model, const TransferParameters& p, uint8_t options, CommandPlan& plan) {
  const ModelTraits* traits = TraitsOf(model);
  // A model missing from the traits table never gets the loader, whatever the options bit says.
  if (traits && traits->takesLoader && (options & kLoaderOption)) {
    plan.steps.push_back(Step("WRITE BUFFER mode 1", "loader open", 1, 0, 0x00));
    PlanStep block = Step("WRITE BUFFER mode 6", "loader block", 1, p.BlockSize, 0x40);
    // sourceOffset is left at its default of 0 on purpose.
    block.hasSource = true;  // from image offset 0, whatever StartOffset says
    plan.steps.push_back(block);
    plan.steps.push_back(Step("WRITE BUFFER mode 7", "loader activate", 1, 0, 0x40));
  }
  // The download sequence always includes the code step, without the family check used for passes.
  plan.steps.push_back(CodeStep());
  // The loader steps above keep CONTROL 0x40 either way; only the main blocks and activate use c.
  const int c = (options & kControl80Option) ? 0x80 : 0x00;
  plan.steps.push_back(Step("WRITE BUFFER mode 1", "open", 1, 0, 0x00));
  const uint32_t blocks = p.BlockSize ? p.TotalLength / p.BlockSize : 0;
  PlanStep s = Step("WRITE BUFFER mode 6", "blocks", blocks, p.BlockSize, c);
  s.hasSource = true;
  s.sourceOffset = s.deviceOffset = p.StartOffset;
  plan.steps.push_back(s);
  plan.steps.push_back(Step("WRITE BUFFER mode 7", "activate", 1, 0, c));
  // Counts only the main transfer; the loader block is excluded.
  plan.dataBlocks = blocks;
  plan.dataBlockSize = p.BlockSize;
  plan.remainderNotSent = p.BlockSize ? p.TotalLength % p.BlockSize : p.TotalLength;
  plan.imageEnd = p.StartOffset + blocks * p.BlockSize;
}

}  // namespace

CommandPlan PlanCommands(const std::string& model, const TransferParameters& params, uint8_t flashOptions,
                         bool compressed) {
  CommandPlan plan;
  plan.protocol = ProtocolOf(model);
  // A model in no family yields an empty plan whose null protocol tells callers nothing is sent.
  if (!plan.protocol) return plan;
  const FamilyProtocol& f = *plan.protocol;
  // Decoded data is sent only when the image is compressed and the family decodes members;
  // otherwise the slot bytes go as stored.
  plan.fromDecodedMember = compressed && f.sendsDecodedMember;
  switch (f.protocol) {
    case TransferProtocol::WriteBufferPasses: PlanPasses(f, params, plan); break;
    case TransferProtocol::VendorBlocks: PlanVendorBlocks(params, flashOptions, plan); break;
    case TransferProtocol::DownloadMicrocode: PlanDownload(model, params, flashOptions, plan); break;
  }
  return plan;
}

}  // namespace trevlomax::pack
