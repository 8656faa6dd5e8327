/*
 * Builds a report of every drive and what an update would do to it, without writing.
 * ListDrivesReadOnly prepares the session from the package as discovery does and opens the
 * transport. It first reads each drive's identity, then probes each drive and either applies the
 * boot-state rule or runs MatchingTest with a MatchNote. The identity pass must finish first,
 * because one drive in its boot state changes the verdict for all. ActionFor reduces a listing to
 * one action, UpdateAction names it, and UpdateWouldWrite sums up the whole list.
 */
#include "core/printable.h"
#include "discovery/list_drives.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "command/inquiry.h"
#include "discovery/discovery_steps.h"
#include "models/model_table.h"
#include "models/version_number.h"
#include "run/boot_state.h"

namespace trevlomax {

namespace {

std::string Field(const uint8_t* bytes, size_t size) {
  std::string s(reinterpret_cast<const char*>(bytes), size);
  // The field is cut at its first NUL, or kept whole when find returns npos, and trailing spaces
  // are dropped: "ABC  \0xy" becomes "ABC".
  s.resize(std::min(s.find('\0'), s.size()));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Listed texts reach a terminal or a script: bytes the drive chose are shown escaped.
std::string ShownField(const uint8_t* bytes, size_t size) { return EscapedDriveText(Field(bytes, size)); }

// What discovery prepares from the package before the first command.
void PrepareFromPackage(Session& s) {
  ConvertCommandTimeout(s.package, s.params);
  // Transfer parameters are converted here up front, because no user question comes before the
  // matching test.
  ConvertTransferParameters(s.package, s.params);
  if (HasCompressedSignature(s.package.ImageSlot())) s.packageMode = PackageMode::Compressed;
  const uint8_t* v = s.package.Trailer() + trailer::FirmwareVersion;
  s.discovery.PackageMajorChar = static_cast<char>(std::toupper(v[0]));
  s.discovery.PackageSeparatorChar = static_cast<char>(std::toupper(v[1]));
}

void ReadIdentity(Session& s, DriveListing& d) {
  CommandLayer& cmd = s.command;
  d.answered = cmd.InquiryDelivering(inquiry::kListLength, inquiry::kStandardForm, inquiry::kListLength);
  if (!d.answered) return;
  const uint8_t* answer = cmd.TransferBuffer.data();
  d.vendor = ShownField(answer + inquiry::VendorId, 8);
  d.product = ShownField(answer + inquiry::ProductId, 16);
  // The revision is kept unescaped, since QuestionFor reads its raw bytes.
  d.revision = Field(answer + inquiry::Revision, inquiry::RevisionSize);
  d.bootState = IdentityShowsBootState(answer, s.package.ModelCode());
}

// The version question the update would ask, as its version check reads the revision.
std::string QuestionFor(Session& s, const DriveListing& d) {
  // A revision cut short by a NUL or by trimmed spaces cannot be compared.
  if (d.revision.size() < inquiry::RevisionSize) return "unknown";
  const auto* r = reinterpret_cast<const uint8_t*>(d.revision.data());
  // When the drive's separator differs from the package's, no versions are compared.
  if (static_cast<char>(r[1]) != s.discovery.PackageSeparatorChar) return "none";
  switch (VersionQuestionFor(s.discovery.PackageVersionNumber, VersionNumber(r, s.package.ModelCode()))) {
    case VersionQuestion::Older: return "older";
    case VersionQuestion::Same: return "same";
    case VersionQuestion::None: return "none";
  }
  return "none";
}

// The update's own matching test, reading only.
void DecideFit(Session& s, DriveListing& d) {
  MatchNote note;
  const MatchVerdict verdict = MatchingTest(s, &note);
  d.why = note.why;
  d.fits = verdict == MatchVerdict::Accept ? Fit::Yes : Fit::No;
  d.stopsUpdate = verdict == MatchVerdict::ShutDown;
  d.givesCode = note.givesCode;
  // Only a fitting drive gets a version question; the others keep "none".
  if (d.fits == Fit::Yes) d.question = QuestionFor(s, d);
}

void ProbeOne(Session& s, DriveListing& d) {
  CommandLayer& cmd = s.command;
  // Each drive is judged on its own answers.
  s.discovery.VendorInquiryAnswered = false;
  s.discovery.CompatCodeInInquiry = false;
  // VendorProbe(80) is sent only when VendorProbe(0) fails. When either answers, ProbeTest never
  // runs, and vendorInquiry stays false.
  d.vendorCommand = cmd.VendorProbe(0) || cmd.VendorProbe(80);
  d.offered = d.vendorCommand || ProbeTest(s);
  d.vendorInquiry = s.discovery.VendorInquiryAnswered;
}

}  // namespace

const char* FitName(Fit fit) {
  switch (fit) {
    case Fit::Yes: return "yes";
    case Fit::No: return "no";
  }
  return "no";
}

DriveAction ActionFor(const DriveListing& d) {
  // Precedence: a stop outranks a skip, which outranks giving a code, which outranks the version
  // questions.
  if (d.stopsUpdate) return DriveAction::Stop;
  if (d.fits != Fit::Yes) return DriveAction::Skip;
  if (d.givesCode) return DriveAction::GiveCodeThenUpdate;
  if (d.question == "same") return DriveAction::AskSame;
  if (d.question == "older") return DriveAction::AskOlder;
  // The questions "none" and "unknown" both lead to a plain update.
  return DriveAction::Update;
}

const char* UpdateAction(const DriveListing& d) {
  switch (ActionFor(d)) {
    case DriveAction::Update: return "update";
    case DriveAction::AskSame: return "ask-same";
    case DriveAction::AskOlder: return "ask-older";
    case DriveAction::GiveCodeThenUpdate: return "give-code-then-update";
    case DriveAction::Skip: return "skip";
    case DriveAction::Stop: return "stop";
  }
  return "skip";
}

bool UpdateWouldWrite(const std::vector<DriveListing>& drives) {
  // The update checks every drive before it writes one: a drive it stops at stops it all.
  if (std::any_of(drives.begin(), drives.end(), [](const DriveListing& d) { return d.stopsUpdate; })) return false;
  return std::any_of(drives.begin(), drives.end(), [](const DriveListing& d) { return d.fits == Fit::Yes; });
}

std::vector<DriveListing> ListDrivesReadOnly(Session& s) {
  CommandLayer& cmd = s.command;
  PrepareFromPackage(s);
  std::vector<DriveListing> drives;
  cmd.InitAspiTransport();
  const char family = FamilyLetter(FamilyOf(s.package.ModelCode()));
  for (uint8_t i = 0; i < cmd.DriveCount; ++i) {
    cmd.SelectedDrive = i;
    DriveListing d;
    d.address = cmd.DriveTable[i];
    d.family = family;
    ReadIdentity(s, d);
    // Listings are pushed in DriveTable order, so drives[i] belongs to the drive selected as i in
    // the second loop.
    drives.push_back(d);
  }
  // With a drive in its boot state, the update takes only such drives, and asks no version.
  const bool anyBoot = std::any_of(drives.begin(), drives.end(), [](const DriveListing& d) { return d.bootState; });
  for (uint8_t i = 0; i < cmd.DriveCount; ++i) {
    cmd.SelectedDrive = i;
    DriveListing& d = drives[i];
    ProbeOne(s, d);
    d.question = "none";
    if (anyBoot) {
      // Boot-state drives fit without a probe verdict or matching test, as in discovery's matching
      // pass.
      d.fits = d.bootState ? Fit::Yes : Fit::No;
      d.why = d.bootState ? "in its boot state: the update rewrites it" : "another drive is in its boot state";
    } else if (!d.offered) {
      d.fits = Fit::No;
      d.why = "does not answer the vendor commands";
    } else {
      DecideFit(s, d);
    }
  }
  return drives;
}

}  // namespace trevlomax
