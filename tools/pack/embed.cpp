/*
 * Implements the embed subcommand, which copies a package record over the record inside a built
 * executable. The source record, taken from a package file or from an executable carrying one,
 * must pass the integrity and structure checks before the target is read. The target must hold
 * exactly one marker, a complete record after it, and an integrity field. After the copy, the
 * marker count is checked again before writing.
 */
#include <cstring>

#include "commands.h"
#include "pack_file.h"
#include "package/package.h"
#include "package/package_integrity.h"

namespace trevlomax::pack {

namespace {

struct EmbedOptions {
  std::string package, into, output;
};

void RunEmbed(const EmbedOptions& o) {
  std::string error;
  auto pkg = ReadFile(o.package, kMaxPackageOrExecutable, error);
  if (!pkg) Fail(error);
  auto pkgAt = LocateRecord(*pkg, error);
  if (!pkgAt) Fail(o.package + ": " + error);
  const uint8_t* record = pkg->data() + *pkgAt;
  // Integrity is checked before structure, so a damaged record is reported as damage rather than
  // as malformed.
  const std::string damage = IntegrityProblem(CheckPackageIntegrity(record));
  if (!damage.empty()) Fail(o.package + ": " + damage);
  const auto problems = ValidatePackage(PackageView{record});
  if (!problems.empty()) Fail(o.package + ": malformed package: " + problems.front());

  auto exe = ReadFile(o.into, kMaxPackageOrExecutable, error);
  if (!exe) Fail(error);
  const auto markers = FindMarkers(*exe);
  if (markers.size() != 1)
    Fail(o.into + ": the package marker occurs " + std::to_string(markers.size()) +
         " times; it must occur exactly once");
  // This bounds check keeps the memcpy below inside the executable's bytes.
  if (markers.front() + kRecordSize > exe->size()) Fail(o.into + ": the record at the marker is cut short");
  // An executable of an older build has no room after its trailer: writing the field there would
  // overwrite whatever follows the record.
  if (CheckPackageIntegrity(exe->data() + markers.front()).status == IntegrityCheck::Status::Missing)
    Fail(o.into + ": built by an older trevlomax, its package record has no integrity field; embed into an "
                  "executable of this version");
  // The whole record is copied, integrity field included, so the target needs no resealing.
  std::memcpy(exe->data() + markers.front(), record, kRecordSize);
  // Marker bytes inside the copied image would give the result a second marker.
  if (FindMarkers(*exe).size() != 1)
    Fail(o.package + ": its image holds the marker bytes; the result would be ambiguous");
  if (!WriteFile(o.output, *exe, error, true)) Fail(error);
}

}  // namespace

void RegisterEmbed(CLI::App& app) {
  auto o = std::make_shared<EmbedOptions>();
  auto* sub = app.add_subcommand("embed", "Put a package into a copy of a built trevlomax executable");
  sub->add_option("--package", o->package, "Package file (or an executable carrying one)")->required();
  sub->add_option("--into", o->into, "A built trevlomax executable")->required();
  sub->add_option("-o,--output", o->output, "Executable to write")->required();
  sub->callback([o] { RunEmbed(*o); });
}

}  // namespace trevlomax::pack
