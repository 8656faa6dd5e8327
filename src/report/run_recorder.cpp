/*
 * Wraps the transport and the window so that a run fills its shared record while every call still
 * goes on to the real layer. The transport side records the CD/DVD drives found, their identities
 * from INQUIRY answers and the sense of failed commands, and remembers the last address addressed.
 * The window side answers Yes/No questions in advance from the command line, records declines, the
 * "no device" and "no match" boxes and the last OK message. On a success status it asks the
 * transport to credit the last addressed drive. The cause of finding nothing is asked for once and
 * added to the shown box.
 */
#include "core/printable.h"
#include "report/run_recorder.h"

#include <algorithm>

#include "command/inquiry.h"
#include "command/sense.h"
#include "command/trace_format.h"
#include "run/texts.h"

namespace trevlomax {

namespace {

constexpr uint8_t kCdDvdType = 5;
constexpr uint8_t kInquiryOpcode = 0x12;

// The record and the journal line show drive texts escaped: they reach terminals and scripts.
std::string Field(const uint8_t* bytes, size_t size) {
  // Drive fields are fixed-width and padded: the text is cut at the first NUL and at trailing
  // spaces, so "DVD-RW  " becomes "DVD-RW", before it is escaped.
  std::string s(reinterpret_cast<const char*>(bytes), size);
  const size_t nul = s.find('\0');
  if (nul != std::string::npos) s.resize(nul);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return EscapedDriveText(s);
}

// Without a newline, find gives npos and the whole text is kept.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

DriveRecord* FindDrive(RunRecord& record, uint16_t address) {
  for (DriveRecord& d : record.drives)
    if (d.address == address) return &d;
  return nullptr;
}

}  // namespace

RecordingTransport::RecordingTransport(Transport& inner, SharedRunRecord& record, std::ostream* verbose)
    : inner_(inner), record_(record), verbose_(verbose) {}

std::vector<DeviceId> RecordingTransport::Enumerate() {
  std::vector<DeviceId> ids = inner_.Enumerate();
  std::vector<DriveRecord> seen;
  for (const DeviceId& id : ids) {
    // Only CD/DVD drives at LUN 0 enter the record; the caller still gets every id.
    if (id.type != kCdDvdType || id.lun != 0) continue;
    DriveRecord drive;
    // The host goes in the high byte and the target in the low: host 1, target 3 gives 0x0103,
    // which DriveJson splits back into adapter and target.
    drive.address = static_cast<uint16_t>(id.host << 8 | id.target);
    drive.node = inner_.NodeName(drive.address);
    seen.push_back(drive);
  }
  // Drives already recorded keep their identities across a second enumeration; only new addresses
  // are added, and the list stays sorted by address.
  record_.Update([&](RunRecord& r) {
    for (const DriveRecord& drive : seen)
      if (!FindDrive(r, drive.address)) r.drives.push_back(drive);
    std::sort(r.drives.begin(), r.drives.end(),
              [](const DriveRecord& a, const DriveRecord& b) { return a.address < b.address; });
  });
  return ids;
}

TransportResult RecordingTransport::Execute(const TransportRequest& request, uint8_t* sense) {
  const TransportResult result = inner_.Execute(request, sense);
  {
    // This lock is separate from the record's, because long commands finish on a worker thread
    // while MarkLastDriveUpdated may read the last address.
    std::lock_guard<std::mutex> lock(mutex_);
    anyCommand_ = true;
    lastAddress_ = request.address;
  }
  // The identity as the standard INQUIRY form reports it.
  const bool identity = request.cdb[0] == kInquiryOpcode && request.cdb[5] == inquiry::kStandardForm &&
                        request.length >= inquiry::Revision + inquiry::RevisionSize && request.buffer;
  // Sense is read only from a failed command that delivered it.
  const bool sensed = !result.ok && result.senseDelivered;
  // An identity needs a successful standard INQUIRY with a buffer long enough to reach the end of
  // the revision field.
  const bool identified = result.ok && identity;
  // Most commands (every block of the image) bring neither: they leave the record's lock alone.
  if (sensed || identified) {
    record_.Update([&](RunRecord& r) {
      if (sensed) {
        const FixedSense s(sense);
        r.lastSense = std::array<uint8_t, 3>{s.Key(), s.Asc(), s.Ascq()};
      }
      // An INQUIRY to an address that enumeration did not record changes nothing.
      DriveRecord* drive = FindDrive(r, request.address);
      if (identified && drive) {
        drive->vendor = Field(request.buffer + inquiry::VendorId, 8);
        drive->product = Field(request.buffer + inquiry::ProductId, 16);
        drive->revisionAfter = Field(request.buffer + inquiry::Revision, inquiry::RevisionSize);
        // revisionBefore is fixed by the first identity read; later reads, such as the one after
        // writing, change only revisionAfter.
        if (drive->revisionBefore.empty()) drive->revisionBefore = drive->revisionAfter;
      }
    });
  }
  if (verbose_) {
    *verbose_ << ("trevlomax: " + FormatTraceLine(TraceEntryOf(request, result, sense)) + "\n") << std::flush;
  }
  return result;
}

void RecordingTransport::MarkLastDriveUpdated() {
  uint16_t address = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Before any command there is no drive to credit, so nothing is marked.
    if (!anyCommand_) return;
    address = lastAddress_;
  }
  // The address is copied out first, so this lock and the record's lock are never held together.
  record_.Update([address](RunRecord& r) {
    if (DriveRecord* drive = FindDrive(r, address)) drive->updated = true;
  });
}

RecordingWindow::RecordingWindow(Window& inner, SharedRunRecord& record, RecordingTransport& transport,
                                 PreAnswers answers, std::function<std::string()> cause, std::ostream* notes)
    : ForwardingWindow(inner), record_(record), transport_(transport), answers_(answers), findCause_(std::move(cause)),
      notes_(notes) {}

void RecordingWindow::SetPanelText(const std::string& text) {
  // The no-compatible panel marks the record and prints the cause once.
  if (text == texts::kNoCompatibleDevice) {
    record_.Update([](RunRecord& r) { r.noCompatibleDrive = true; });
    NoteCause();
  }
  inner_.SetPanelText(text);
}

void RecordingWindow::SetStatusText(const std::string& text) {
  // A success status credits the drive the last command went to.
  if (text == texts::kStatusSuccessful) transport_.MarkLastDriveUpdated();
  inner_.SetStatusText(text);
}

std::optional<Answer> RecordingWindow::PreAnswer(const std::string& text) const {
  if (text == texts::kAdminQuestion && answers_.assumeYes) return Answer::Yes;
  // With -y alone, the version questions get No; only their own flags give Yes.
  if (text == texts::kSameQuestion) {
    if (answers_.allowReinstall) return Answer::Yes;
    if (answers_.assumeYes) return Answer::No;
  }
  if (text == texts::kOlderQuestion) {
    if (answers_.allowOlder) return Answer::Yes;
    if (answers_.assumeYes) return Answer::No;
  }
  // The restart question is answered in advance only as No; without noReboot the window asks it.
  if (text == texts::kRestartQuestion && answers_.noReboot) return Answer::No;
  return std::nullopt;
}

const std::string& RecordingWindow::Cause() {
  // findCause_ runs at most once; its result, even an empty one, is cached and copied into the
  // record.
  if (!cause_) {
    cause_ = findCause_ ? findCause_() : std::string();
    record_.Update([this](RunRecord& r) { r.cause = *cause_; });
  }
  return *cause_;
}

void RecordingWindow::NoteCause() {
  // An empty cause prints nothing, and causeNoted_ stays false.
  if (causeNoted_ || Cause().empty()) return;
  causeNoted_ = true;
  if (notes_) *notes_ << "trevlomax: " << Cause() << "\n" << std::flush;
}

Answer RecordingWindow::ShowMessage(const MessageBoxContent& box) {
  Answer answer;
  // Only Yes/No boxes can be answered in advance; every other box reaches the window.
  const std::optional<Answer> given = box.buttons == Buttons::YesNo ? PreAnswer(box.text) : std::nullopt;
  if (given) {
    answer = *given;
    if (notes_)
      *notes_ << "trevlomax: answered " << (answer == Answer::Yes ? "Yes" : "No") << " in advance: \""
              << FirstLine(box.text) << "\"\n"
              << std::flush;
  } else {
    MessageBoxContent shown = box;
    const bool nothingFound = box.text == texts::kNoDevice || box.text == texts::kDeviceDoesNotMatch;
    record_.Update([&box](RunRecord& r) {
      if (box.text == texts::kNoDevice) r.noDeviceShown = true;
      if (box.text == texts::kDeviceDoesNotMatch) r.noCompatibleDrive = true;
    });
    if (nothingFound && !Cause().empty()) {
      NoteCause();
      // The cause fills the detail only when the box has none of its own.
      if (shown.detail.empty()) shown.detail = Cause();
    }
    answer = inner_.ShowMessage(shown);
  }
  // This also runs for answers given in advance, so with -y the same-version question's No still
  // sets versionDeclined.
  record_.Update([&box, answer](RunRecord& r) {
    // Only OK boxes become the record's message, and the last one shown wins.
    if (box.buttons == Buttons::Ok) r.message = box.text;
    if (answer == Answer::No && box.text == texts::kAdminQuestion) r.adminDeclined = true;
    if (answer == Answer::No && (box.text == texts::kSameQuestion || box.text == texts::kOlderQuestion))
      r.versionDeclined = true;
  });
  return answer;
}

}  // namespace trevlomax
