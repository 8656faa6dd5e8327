/*
 * Turns a JSON drive set into DriveDescription values for the emulator and rejects the whole set
 * with one message on the first problem. ReadDriveSetFile loads a file and fills a JsonSource;
 * ParseDriveSet hands the text to a fresh Parser. Its Run parses the JSON and walks it from the
 * top: ReadRoot, then ReadDrive for each entry, which goes on through ReadUpdate, ReadExpect,
 * ReadFaults, ReadFault, ReadFailureShape, ReadCommandKind and ReadSense. After parsing, readers
 * report through Fail, which keeps only the first error with its JSON path, such as
 * "/drives/2/faults/0/type", and later steps test ok() to stop. A set can also fill the caller's
 * ToolFaults.
 */
#include "simulator/drive_json.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <tuple>


#include "core/bytes.h"
namespace trevlomax::emulated {

namespace {

using nlohmann::json;

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Names a JSON type for messages. Fractions are tested before integers, and negative integers get
// their own name because Number accepts only whole numbers from zero up.
std::string TypeName(const json& j) {
  if (j.is_string()) return "a text";
  if (j.is_boolean()) return "true/false";
  if (j.is_number_float()) return "a fraction";
  if (j.is_number_integer() && j.get<int64_t>() < 0) return "a negative number";
  if (j.is_number()) return "a number";
  if (j.is_array()) return "a list";
  if (j.is_object()) return "an object";
  return "null";
}

// "0x" and up to 16 hex digits.
std::optional<uint64_t> ParseHexNumber(const std::string& s) {
  // The length bounds allow "0x" plus 1 to 16 digits, so "0x" alone and longer texts fail here
  // before ParseDigits reads the digits in base 16.
  if (s.size() < 3 || s.size() > 18 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return std::nullopt;
  return ParseDigits(std::string_view(s).substr(2), 16, UINT64_MAX);
}

struct CommandName {
  const char* name;
  uint8_t opcode;
  std::optional<uint8_t> sub;
};
// The names a fault's "command" may use. An entry without sub matches every sub-command of its
// opcode. An entry with a sub fixes it, and ReadCommandKind then refuses a separate "mode" or
// "sub".
constexpr CommandName kCommandNames[] = {
    {"inquiry", 0x12, std::nullopt},          {"test_unit_ready", 0x00, std::nullopt},
    {"write_buffer", 0x3B, std::nullopt},     {"vendor", 0xF3, std::nullopt},
    {"vendor_probe", 0xF3, 0x00},             {"vendor_write_page", 0xF3, 0x01},
    {"vendor_read_page", 0xF3, 0x02},         {"vendor_commit", 0xF3, 0x80},
    {"vendor_write_block", 0xF3, 0x82},
};

// Holds the source and the first error. Readers that do not check ok() keep going after a failure,
// but Fail records nothing further, so the message names the earliest problem found.
class Parser {
 public:
  explicit Parser(const JsonSource& source) : source_(source) {}

  std::optional<std::vector<DriveDescription>> Run(std::string_view text, std::string& error) {
    json root;
    try {
      // Syntax errors are caught here, so the readers only ever see a well-formed tree.
      root = json::parse(text.begin(), text.end());
    } catch (const json::exception& e) {
      std::string what = e.what();
      if (const auto cut = what.find("] "); what.rfind("[json.exception", 0) == 0 && cut != std::string::npos)
        what = what.substr(cut + 2);
      error = source_.name + ": not valid JSON: " + what;
      return std::nullopt;
    }
    std::vector<DriveDescription> drives;
    ReadRoot(root, drives);
    // Any reader failure discards every drive read so far: the caller gets the message and no
    // partial set.
    if (!error_.empty()) {
      error = error_;
      return std::nullopt;
    }
    return drives;
  }

 private:
  // Keeps only the first problem and returns false, so callers can write "return Fail(...)". An
  // empty path is the root and reads "(top level)".
  bool Fail(const std::string& path, const std::string& problem) {
    if (error_.empty()) error_ = source_.name + ": " + (path.empty() ? std::string("(top level)") : path) + ": " + problem;
    return false;
  }
  bool ok() const { return error_.empty(); }

  // Fails on the first key not in `allowed`, naming that key's path and listing the allowed keys.
  // ReadFault calls it twice, so a field that is valid for some fault type but not for this one is
  // refused by the second call.
  bool Object(const json& j, const std::string& path, std::initializer_list<const char*> allowed) {
    if (!j.is_object()) return Fail(path, "expected an object, got " + TypeName(j));
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return it.key() == a; })) {
        std::string list;
        for (const char* a : allowed) list += std::string(list.empty() ? "" : ", ") + a;
        return Fail(path + "/" + it.key(), "unknown field (known here: " + list + ")");
      }
    }
    return true;
  }

  // Looks a key up without inserting it and returns nullptr when it is absent. Readers use it to
  // tell an absent field, which keeps its default, from a present one that must be valid.
  static const json* Field(const json& j, const char* key) {
    const auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
  }

  bool Required(const json& j, const std::string& path, const char* key) {
    if (Field(j, key)) return true;
    return Fail(path + "/" + key, "missing (required)");
  }

  // A whole number, or a text "0x..." in hex.
  std::optional<uint64_t> Number(const json& j, const std::string& path, uint64_t min, uint64_t max) {
    std::optional<uint64_t> v;
    if (j.is_number_unsigned()) v = j.get<uint64_t>();
    else if (j.is_number_integer() && j.get<int64_t>() >= 0) v = static_cast<uint64_t>(j.get<int64_t>());
    else if (j.is_string()) v = ParseHexNumber(j.get<std::string>());
    if (!v || *v < min || *v > max) {
      Fail(path, "expected a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
                     " (or hex text like \"0x1F\"), got " + (j.is_string() ? Quoted(j.get<std::string>()) : j.dump()));
      return std::nullopt;
    }
    return v;
  }

  template <typename T>
  void NumberField(const json& j, const std::string& path, const char* key, T& out, uint64_t min, uint64_t max) {
    if (const json* f = Field(j, key))
      if (auto v = Number(*f, path + "/" + key, min, max)) out = static_cast<T>(*v);
  }

  // Only JSON true or false; 0 and 1 are refused.
  void BoolField(const json& j, const std::string& path, const char* key, bool& out) {
    const json* f = Field(j, key);
    if (!f) return;
    if (!f->is_boolean()) {
      Fail(path + "/" + key, "expected true or false, got " + TypeName(*f));
      return;
    }
    out = f->get<bool>();
  }

  std::optional<std::string> String(const json& j, const std::string& path) {
    if (!j.is_string()) {
      Fail(path, "expected a text, got " + TypeName(j));
      return std::nullopt;
    }
    return j.get<std::string>();
  }

  // An ASCII text that fits an INQUIRY field of `width` bytes.
  void InquiryText(const json& j, const std::string& path, const char* key, size_t width, std::string& out) {
    const json* f = Field(j, key);
    if (!f) return;
    if (f->is_object()) {  // {"hex": "..."}: any bytes, NULs and non-ASCII included
      if (!Object(*f, path + "/" + key, {"hex"}) || !Required(*f, path + "/" + key, "hex")) return;
      auto bytes = Hex((*f)["hex"], path + "/" + key + "/hex", 0, width);
      if (bytes) out.assign(bytes->begin(), bytes->end());
      return;
    }
    auto s = String(*f, path + "/" + key);
    if (!s) return;
    if (std::any_of(s->begin(), s->end(), [](char c) { return c < 0x20 || c > 0x7E; })) {
      Fail(path + "/" + key, "only printable ASCII characters fit the INQUIRY field (other bytes: {\"hex\": \"...\"})");
      return;
    }
    if (s->size() > width) {
      Fail(path + "/" + key, Quoted(*s) + " has " + std::to_string(s->size()) + " characters; the INQUIRY field holds " +
                                 std::to_string(width));
      return;
    }
    // On any failure `out` keeps what it held, such as ReadDrive's "DVD-RW" product default.
    out = *s;
  }

  // Bytes in hex, two digits each; blanks and colons between bytes are allowed.
  std::optional<std::vector<uint8_t>> Hex(const json& j, const std::string& path, size_t count) {
    return Hex(j, path, count, count);
  }

  // Between `least` and `most` bytes in hex.
  std::optional<std::vector<uint8_t>> Hex(const json& j, const std::string& path, size_t least, size_t most) {
    auto s = String(j, path);
    if (!s) return std::nullopt;
    std::vector<uint8_t> bytes;
    int high = -1;
    for (char c : *s) {
      if ((c == ' ' || c == ':') && high < 0) continue;
      const int d = HexDigitValue(c);
      if (d < 0) {
        Fail(path, "expected bytes in hex (two digits each, like \"4d b2 58 a7 12 ed\"), found " +
                       Quoted(std::string(1, c)));
        return std::nullopt;
      }
      if (high < 0) {
        high = d;
      } else {
        bytes.push_back(static_cast<uint8_t>(high * 16 + d));
        high = -1;
      }
    }
    // A pending high digit at the end means an odd count, as in "4d b".
    if (high >= 0) {
      Fail(path, "an odd number of hex digits");
      return std::nullopt;
    }
    if (bytes.size() < least || bytes.size() > most) {
      const std::string expected =
          least == most ? std::to_string(least) : std::to_string(least) + " to " + std::to_string(most);
      Fail(path, "expected " + expected + " bytes, got " + std::to_string(bytes.size()));
      return std::nullopt;
    }
    return bytes;
  }

  // Matches the whole text, case-sensitively, so "Boot" is not "boot"; the message lists every
  // option quoted.
  std::optional<std::string> Choice(const json& j, const std::string& path, std::initializer_list<const char*> options) {
    auto s = String(j, path);
    if (!s) return std::nullopt;
    for (const char* o : options)
      if (*s == o) return s;
    std::string list;
    for (const char* o : options) list += std::string(list.empty() ? "" : ", ") + Quoted(o);
    Fail(path, Quoted(*s) + " is not one of " + list);
    return std::nullopt;
  }

  // Relative names resolve against the drive set's folder. Reading stops once more than `maxSize`
  // bytes are held, so a large file is not read whole. The last 64 KiB chunk can overshoot, and
  // the size check below then fails the file.
  std::optional<std::vector<uint8_t>> ReadBinary(const json& j, const std::string& path, size_t maxSize) {
    auto name = String(j, path);
    if (!name) return std::nullopt;
    // A source without readFiles rejects every file reference before touching the disk.
    if (!source_.readFiles) {
      Fail(path, "files are not read here");
      return std::nullopt;
    }
    std::filesystem::path p(*name);
    if (p.is_relative() && !source_.baseDir.empty()) p = std::filesystem::path(source_.baseDir) / p;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec)) {
      Fail(path, Quoted(p.string()) + " is not a readable file");
      return std::nullopt;
    }
    std::ifstream in(p, std::ios::binary);
    std::vector<uint8_t> data;
    char buf[65536];
    while (in && data.size() <= maxSize) {
      in.read(buf, sizeof buf);
      data.insert(data.end(), buf, buf + in.gcount());
    }
    if (in.bad()) {
      Fail(path, Quoted(p.string()) + " cannot be read");
      return std::nullopt;
    }
    if (data.size() > maxSize) {
      Fail(path, Quoted(p.string()) + " is larger than " + std::to_string(maxSize) + " bytes");
      return std::nullopt;
    }
    return data;
  }

  void ReadRoot(const json& root, std::vector<DriveDescription>& drives) {
    // "comment" must be text but is otherwise ignored. Tool faults are read before the drives, so
    // a bad "tool_faults" stops the run before any drive is read.
    if (!Object(root, "", {"comment", "drives", "tool_faults"}) || !Required(root, "", "drives")) return;
    if (const json* c = Field(root, "comment")) String(*c, "/comment");
    if (const json* t = Field(root, "tool_faults")) ReadToolFaults(*t, "/tool_faults");
    const json& list = root["drives"];
    if (!list.is_array()) {
      Fail("/drives", "expected a list of drives, got " + TypeName(list));
      return;
    }
    // Maps each adapter/target/lun already in use to the path of the drive that took it, so a
    // second drive at 0/0/0 fails naming "/drives/0".
    std::map<std::tuple<int, int, int>, std::string> taken;
    for (size_t i = 0; i < list.size() && ok(); ++i) {
      const std::string path = "/drives/" + std::to_string(i);
      DriveDescription d;
      ReadDrive(list[i], path, d);
      if (!ok()) return;
      const auto key = std::make_tuple(int{d.adapter}, int{d.target}, int{d.lun});
      if (const auto it = taken.find(key); it != taken.end()) {
        Fail(path, "adapter " + std::to_string(d.adapter) + " target " + std::to_string(d.target) + " lun " +
                       std::to_string(d.lun) + " is already taken by " + it->second);
        return;
      }
      taken[key] = path;
      drives.push_back(std::move(d));
    }
  }

  // Values count from 1, so 0 is refused here although ToolFaults uses it for none. The caller's
  // ToolFaults is written only when no error has been recorded and the caller gave a pointer.
  void ReadToolFaults(const json& j, const std::string& path) {
    if (!Object(j, path, {"thread_start", "decode_window"})) return;
    ToolFaults t;
    NumberField(j, path, "thread_start", t.threadStart, 1, 0xFFFFFFFF);
    NumberField(j, path, "decode_window", t.decodeWindow, 1, 0xFFFFFFFF);
    if (ok() && source_.toolFaults) *source_.toolFaults = t;
  }

  void ReadDrive(const json& j, const std::string& path, DriveDescription& d) {
    if (!Object(j, path,
                {"adapter", "target", "lun", "peripheral_type", "vendor", "product", "revision", "inquiry_36_41",
                 "state", "boot_marker", "vendor_inquiry", "vendor_command", "enforce_timeouts", "compat_code",
                 "page7", "update", "faults"}))
      return;
    // Adapter and target are required. Product and revision start at "DVD-RW" and "1.00" rather
    // than the struct's empty texts.
    if (!Required(j, path, "adapter") || !Required(j, path, "target")) return;
    d.product = "DVD-RW";
    d.revision = "1.00";
    NumberField(j, path, "adapter", d.adapter, 0, 255);
    NumberField(j, path, "target", d.target, 0, 255);
    NumberField(j, path, "lun", d.lun, 0, 255);
    NumberField(j, path, "peripheral_type", d.peripheralType, 0, 31);
    InquiryText(j, path, "vendor", 8, d.vendor);
    InquiryText(j, path, "product", 16, d.product);
    InquiryText(j, path, "revision", 4, d.revision);
    if (const json* f = Field(j, "inquiry_36_41"))
      if (auto b = Hex(*f, path + "/inquiry_36_41", 6)) std::copy(b->begin(), b->end(), d.standardBytes36.begin());
    if (const json* f = Field(j, "state"))
      if (auto s = Choice(*f, path + "/state", {"running", "boot"})) d.bootState = *s == "boot";
    if (const json* f = Field(j, "boot_marker"))
      if (auto s = Choice(*f, path + "/boot_marker", {"BOOT", "SAFE"}))
        d.bootMarker = *s == "SAFE" ? BootMarker::Product : BootMarker::Revision;
    BoolField(j, path, "vendor_inquiry", d.vendorInquiry);
    BoolField(j, path, "vendor_command", d.vendorCommand);
    BoolField(j, path, "enforce_timeouts", d.enforceTimeouts);
    if (const json* f = Field(j, "page7"))
      if (auto b = Hex(*f, path + "/page7", 128)) std::copy(b->begin(), b->end(), d.page7.begin());
    // compat_code is applied after page7, so it overrides bytes 122..127 of a given page.
    if (const json* f = Field(j, "compat_code"))
      if (auto b = Hex(*f, path + "/compat_code", 6)) std::copy(b->begin(), b->end(), d.page7.begin() + 122);
    // The update expectation is built from the drive's code at page7[122], so it waits until page7
    // and compat_code are final and valid.
    if (!ok()) return;
    if (const json* f = Field(j, "update")) ReadUpdate(*f, path + "/update", d.page7.data() + 122, d.update);
    if (const json* f = Field(j, "faults")) ReadFaults(*f, path + "/faults", d.faults);
  }

  // new_revision defaults to the expected package's version. When given, it replaces that: the
  // field is cleared first, so an empty hex value leaves it empty. The explicit family form of
  // expect gives no version, so it needs new_revision; with no expect at all, neither is needed.
  void ReadUpdate(const json& j, const std::string& path, const uint8_t* code, UpdateBehaviour& u) {
    if (!Object(j, path, {"expect", "new_revision", "unit_attentions", "not_ready", "activation_seconds"})) return;
    std::string packageVersion;
    if (const json* f = Field(j, "expect")) ReadExpect(*f, path + "/expect", code, u, packageVersion);
    if (!ok()) return;
    u.newRevision = packageVersion;
    if (Field(j, "new_revision")) {
      u.newRevision.clear();
      InquiryText(j, path, "new_revision", 4, u.newRevision);
    } else if (u.expect && packageVersion.empty()) {
      Fail(path + "/new_revision", "missing (required with this \"expect\")");
      return;
    }
    NumberField(j, path, "unit_attentions", u.unitAttentions, 0, 1000000);
    NumberField(j, path, "not_ready", u.notReady, 0, 1000000);
    NumberField(j, path, "activation_seconds", u.activationSeconds, 0, 86400);
  }

  // Takes three forms. The text "carried" uses the program's package, {"package": file} reads a
  // package record, and an object with a family and geometry builds the expectation directly. The
  // first two give packageVersion; the third leaves it empty.
  void ReadExpect(const json& j, const std::string& path, const uint8_t* code, UpdateBehaviour& u,
                  std::string& packageVersion) {
    if (j.is_string()) {
      if (!Choice(j, path, {"carried"})) return;
      if (!source_.carried) {
        Fail(path, "there is no carried package here");
        return;
      }
      u.expect = ExpectationFromPackage(*source_.carried, code);
      if (!u.expect) {
        Fail(path, "the carried package's model " + Quoted(source_.carried->ModelCode()) + " belongs to no family");
        return;
      }
      packageVersion = source_.carried->FirmwareVersion();
      return;
    }
    if (!Object(j, path,
                {"package", "image", "crc32", "family", "start_offset", "total_length", "block_size", "flash_options"}))
      return;
    if (const json* f = Field(j, "package")) {
      // The record supplies the geometry and image, so any of these fields beside "package" is
      // refused.
      for (const char* other : {"image", "crc32", "family", "start_offset", "total_length", "block_size", "flash_options"})
        if (Field(j, other)) {
          Fail(path + "/" + other, "not allowed with \"package\" (the package gives it)");
          return;
        }
      // ReadBinary rejects files above kRecordSize and this check rejects shorter ones, so only
      // records of the exact size pass.
      auto record = ReadBinary(*f, path + "/package", kRecordSize);
      if (!record) return;
      if (record->size() != kRecordSize) {
        Fail(path + "/package", "a package file holds " + std::to_string(kRecordSize) + " bytes, this one " +
                                    std::to_string(record->size()));
        return;
      }
      const PackageView view{record->data()};
      u.expect = ExpectationFromPackage(view, code);
      if (!u.expect) {
        Fail(path + "/package", "the package's model " + Quoted(view.ModelCode()) + " belongs to no family");
        return;
      }
      packageVersion = view.FirmwareVersion();
      return;
    }
    // family is required; the geometry numbers keep Expectation's defaults when absent.
    if (!Required(j, path, "family")) return;
    Expectation e;
    if (auto s = Choice(j["family"], path + "/family", {"A", "B", "C", "D", "E"}))
      e.geometry.family = DriveFamilyFromLetter((*s)[0]);
    NumberField(j, path, "start_offset", e.geometry.startOffset, 0, 0xFFFF);
    NumberField(j, path, "total_length", e.geometry.totalLength, 0, 0xFFFFFFFF);
    NumberField(j, path, "block_size", e.geometry.blockSize, 0, 0xFFFF);
    NumberField(j, path, "flash_options", e.geometry.flashOptions, 0, 255);
    // image and crc32 are alternative ways to name the content; giving neither is not refused
    // here.
    if (Field(j, "image") && Field(j, "crc32")) {
      Fail(path + "/crc32", "give either \"image\" or \"crc32\", not both");
      return;
    }
    if (const json* f = Field(j, "crc32"))
      if (auto b = Hex(*f, path + "/crc32", 4)) e.crc32 = GetBigEndian32(b->data());
    if (const json* f = Field(j, "image"))
      if (auto img = ReadBinary(*f, path + "/image", kSlotSize)) {
        // A shorter image is padded with zeros to a full slot; ReadBinary has already refused a
        // longer one.
        img->resize(kSlotSize, 0);
        e.image = ImageBytes(std::move(*img));
      }
    if (!ok()) return;
    // Any text CheckExpectation returns becomes the error for the whole expect object.
    if (const std::string problem = CheckExpectation(e); !problem.empty()) {
      Fail(path, problem);
      return;
    }
    u.expect = std::move(e);
  }

  // Faults keep their list order, and reading stops at the first bad entry.
  void ReadFaults(const json& j, const std::string& path, std::vector<Fault>& faults) {
    if (!j.is_array()) {
      Fail(path, "expected a list of faults, got " + TypeName(j));
      return;
    }
    for (size_t i = 0; i < j.size() && ok(); ++i) {
      Fault f;
      ReadFault(j[i], path + "/" + std::to_string(i), f);
      if (ok()) faults.push_back(f);
    }
  }

  // Checks the keys in two passes. The first uses every fault field, so a mistyped key fails with
  // the full list. The second uses only the fields this type takes, so, for example, "text" on a
  // "fail" fault is refused.
  void ReadFault(const json& j, const std::string& path, Fault& f) {
    if (!Object(j, path,
                {"type", "command", "mode", "sub", "length", "nth", "times", "sense", "sense_bytes", "status", "host_status",
                 "driver_status", "moved", "residual", "seconds", "milliseconds", "after", "text"}))
      return;
    if (!Required(j, path, "type")) return;
    const auto type = Choice(j["type"], path + "/type", {"fail", "short", "throw", "delay", "refuse_timeout", "drop_off"});
    if (!type) return;
    bool shaped = false;
    if (*type == "fail") {
      f.type = Fault::Type::Fail;
      shaped = Object(j, path,
                      {"type", "command", "mode", "sub", "length", "nth", "times", "sense", "sense_bytes", "status", "host_status",
                       "driver_status", "moved", "residual"});
    } else if (*type == "short") {
      f.type = Fault::Type::Short;
      shaped = Object(j, path, {"type", "command", "mode", "sub", "length", "nth", "times", "moved", "residual"});
    } else if (*type == "throw") {
      f.type = Fault::Type::Throw;
      shaped = Object(j, path, {"type", "command", "mode", "sub", "length", "nth", "times", "text"});
    } else if (*type == "delay") {
      f.type = Fault::Type::Delay;
      shaped = Object(j, path, {"type", "command", "mode", "sub", "length", "nth", "times", "seconds", "milliseconds"});
    } else if (*type == "refuse_timeout") {
      f.type = Fault::Type::RefuseTimeout;
      shaped = Object(j, path, {"type", "nth", "times"});
    } else {
      f.type = Fault::Type::DropOff;
      shaped = Object(j, path, {"type", "after"});
    }
    if (!shaped) return;
    // refuse_timeout and drop_off apply to no single command, so only the other four types need
    // "command".
    if (f.type != Fault::Type::RefuseTimeout && f.type != Fault::Type::DropOff) {
      if (!Required(j, path, "command")) return;
      ReadCommandKind(j, path, f.kind);
    }
    // nth counts from 1; times 0 means every matching command from nth on.
    NumberField(j, path, "nth", f.nth, 1, 0xFFFFFFFF);
    NumberField(j, path, "times", f.times, 0, 0xFFFFFFFF);
    if (f.type == Fault::Type::Fail) ReadFailureShape(j, path, f);
    if (f.type == Fault::Type::Short) {
      // A short answer needs its byte count; residual is optional.
      if (!Required(j, path, "moved")) return;
      NumberField(j, path, "moved", f.moved, 0, 0xFFFF);
      NumberField(j, path, "residual", f.residual, 0, 0x7FFFFFFF);
    }
    if (f.type == Fault::Type::Throw) {
      // A throw fault without text still carries "emulated failure".
      f.text = "emulated failure";
      if (const json* t = Field(j, "text"))
        if (auto text = String(*t, path + "/text")) f.text = *text;
    }
    if (f.type == Fault::Type::Delay) {
      // A real drive takes tens of milliseconds for a block, seconds for an activation.
      if (!Field(j, "milliseconds") && !Required(j, path, "seconds")) return;
      NumberField(j, path, "seconds", f.seconds, 0, 86400);
      NumberField(j, path, "milliseconds", f.milliseconds, 0, 86400000);
    }
    if (f.type == Fault::Type::DropOff) {
      if (!Required(j, path, "after")) return;
      NumberField(j, path, "after", f.after, 0, 0xFFFFFFFF);
    }
  }

  // How a failing command ends: sense bytes, the three statuses, the bytes moved and the residual.
  void ReadFailureShape(const json& j, const std::string& path, Fault& f) {
    const bool statusGiven = Field(j, "status") || Field(j, "host_status") || Field(j, "driver_status");
    if (Field(j, "sense") && Field(j, "sense_bytes")) {
      Fail(path + "/sense_bytes", "give either \"sense\" or \"sense_bytes\", not both");
      return;
    }
    if (const json* b = Field(j, "sense_bytes")) {
      if (auto bytes = Hex(*b, path + "/sense_bytes", 1, 252)) f.senseBytes = std::move(*bytes);
    } else if (Field(j, "sense")) {
      ReadSense(j["sense"], path + "/sense", f.sense);
    } else if (!statusGiven) {
      Required(j, path, "sense");
      return;
    }
    NumberField(j, path, "status", f.status, 0, 255);
    NumberField(j, path, "host_status", f.hostStatus, 0, 0xFFFF);
    NumberField(j, path, "driver_status", f.driverStatus, 0, 0xFFFF);
    NumberField(j, path, "moved", f.moved, 0, 0xFFFF);
    NumberField(j, path, "residual", f.residual, 0, 0x7FFFFFFF);
    if (!ok()) return;
    const bool senseArrives = !f.senseBytes.empty() || f.sense;
    // Applies the DRIVER_SENSE default, 0x08, when sense bytes arrive and driver_status is not
    // given. Example: "status": 0 with "sense": "3/0c/00" is accepted with driver 0x08, but
    // "status": 0 with "sense": "none" is refused. Without "status", the default 0x02 already
    // makes it a failure.
    const uint16_t driver = f.driverStatus.value_or(senseArrives ? 0x08 : 0);
    if (f.status == 0 && f.hostStatus == 0 && driver == 0)
      Fail(path + "/status", "status, host_status and driver_status are all good: that is no failure (an answer that "
                             "stops early is \"short\")");
  }

  // A text that is not hex is looked up by name; a number or hex text is the opcode. mode and sub
  // both land in kind.sub, and mode is allowed only for 0x3B. Example: "vendor_commit" gives 0xF3
  // with sub 0x80, and adding "sub" then fails.
  void ReadCommandKind(const json& j, const std::string& path, CommandKind& kind) {
    const json& c = j["command"];
    if (c.is_string() && !ParseHexNumber(c.get<std::string>())) {
      const std::string name = c.get<std::string>();
      const auto* it = std::find_if(std::begin(kCommandNames), std::end(kCommandNames),
                                    [&](const CommandName& n) { return name == n.name; });
      if (it == std::end(kCommandNames)) {
        std::string list;
        for (const auto& n : kCommandNames) list += std::string(list.empty() ? "" : ", ") + n.name;
        Fail(path + "/command", Quoted(name) + " is not a command name (" + list + ") or an opcode");
        return;
      }
      kind.opcode = it->opcode;
      kind.sub = it->sub;
    } else if (auto v = Number(c, path + "/command", 0, 255)) {
      kind.opcode = static_cast<uint8_t>(*v);
    } else {
      return;
    }
    // length is read before the mode and sub checks; when it is absent, any transfer length
    // matches.
    if (const json* length = Field(j, "length"))
      if (auto v = Number(*length, path + "/length", 0, 0xFFFFFFFF)) kind.length = static_cast<uint32_t>(*v);
    const json* mode = Field(j, "mode");
    const json* sub = Field(j, "sub");
    if (mode && sub) {
      Fail(path + "/sub", "give either \"mode\" or \"sub\", not both");
      return;
    }
    if (mode && kind.opcode != 0x3B) {
      Fail(path + "/mode", "only WRITE BUFFER (0x3B) has a mode");
      return;
    }
    if ((mode || sub) && kind.sub) {
      Fail(path + (mode ? "/mode" : "/sub"), "the command name already names its sub-command");
      return;
    }
    if (mode) {
      if (auto v = Number(*mode, path + "/mode", 0, 255)) kind.sub = static_cast<uint8_t>(*v);
    } else if (sub) {
      if (auto v = Number(*sub, path + "/sub", 0, 255)) kind.sub = static_cast<uint8_t>(*v);
    }
  }

  // "K/ASC/ASCQ" in hex (as the trace writes it), or "none" for a failure without sense bytes.
  void ReadSense(const json& j, const std::string& path, std::optional<Sense>& out) {
    // Splits on '/' into exactly three parts of one or two hex digits each. Example: "26/29/00"
    // gives 0x26, 0x29, 0x00. "3/0c" has only two parts and "3/0c/00/" has a fourth, so both fail.
    // "none" leaves `out` empty.
    auto s = String(j, path);
    if (!s) return;
    if (*s == "none") return;
    uint32_t parts[3] = {};
    int n = 0;
    size_t start = 0;
    bool good = true;
    while (good && n < 3) {
      const size_t slash = s->find('/', start);
      const std::string part = s->substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      good = !part.empty() && part.size() <= 2 && std::all_of(part.begin(), part.end(), [](char c) { return HexDigitValue(c) >= 0; });
      if (good) parts[n++] = static_cast<uint32_t>(*ParseDigits(part, 16, 0xFF));
      if (slash == std::string::npos) break;
      start = slash + 1;
      // A slash after the third part would start a fourth, so the text is refused.
      if (n == 3) good = false;
    }
    if (!good || n != 3) {
      Fail(path, Quoted(*s) + " is not \"none\" or sense byte 2/ASC/ASCQ in hex like \"3/0c/00\" or \"26/29/00\"");
      return;
    }
    out = Sense{static_cast<uint8_t>(parts[0]), static_cast<uint8_t>(parts[1]), static_cast<uint8_t>(parts[2])};
  }

  const JsonSource& source_;
  std::string error_;
};

}  // namespace

std::optional<std::vector<DriveDescription>> ParseDriveSet(std::string_view text, const JsonSource& source,
                                                           std::string& error) {
  // A fresh Parser per call, so no error carries over from one set to the next.
  Parser parser(source);
  return parser.Run(text, error);
}

std::optional<std::vector<DriveDescription>> ReadDriveSetFile(const std::string& path, const PackageView* carried,
                                                              std::string& error, ToolFaults* toolFaults) {
  std::error_code ec;
  // A missing path or one that is not a regular file fails before anything is opened.
  if (!std::filesystem::is_regular_file(path, ec)) {
    error = path + ": no such file";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as one text; JSON errors surface later from Run.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = path + ": cannot be read";
    return std::nullopt;
  }
  JsonSource source;
  source.name = path;
  // Relative "image" and "package" names in the file resolve against the file's own folder.
  source.baseDir = std::filesystem::path(path).parent_path().string();
  source.carried = carried;
  source.toolFaults = toolFaults;
  return ParseDriveSet(text, source, error);
}

}  // namespace trevlomax::emulated
