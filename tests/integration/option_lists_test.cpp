// Every place that lists the options for a person (the bash completions, the manual pages'
// sources and each program's --help) lists exactly the options the parsers take: each one the
// parser knows, and none it does not. An option added to a parser fails here once for every place
// that does not list it yet, naming the option and the place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "pack_app.h"
#include "support/bash_completion.h"
#include "support/files.h"
#include "support/programs.h"
#include "support/run_process.h"

namespace trevlomax {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using Words = std::set<std::string>;

const fs::path kSource = TREVLOMAX_SOURCE_DIR;

// What one place names, against what it must name and what it may name.
struct Place {
  std::string where;
  Words named;
  Words required;
  Words known;
};

void ExpectExactly(const Place& p) {
  for (const std::string& o : p.required)
    if (p.named.count(o) == 0) ADD_FAILURE() << p.where << " does not list " << o;
  for (const std::string& o : p.named)
    if (p.known.count(o) == 0) ADD_FAILURE() << p.where << " lists " << o << ", which the parser does not take";
}

Words Union(Words a, const Words& b) {
  a.insert(b.begin(), b.end());
  return a;
}

bool InWord(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == '/' || c == '.' ||
         c == '\\' || c == ':';
}
bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool IsNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::islower(u) != 0 || std::isdigit(u) != 0 || c == '-';
}

// The options a text names: "--name", "-x" (a run of letters "-xy" is "-x" and "-y", as both
// parsers read it) and, with `slashes`, "/name" as a whole word (not a path such as /dev/sg*).
Words OptionWords(const std::string& t, bool slashes) {
  Words words;
  const auto at = [&t](size_t i) { return i < t.size() ? t[i] : '\0'; };
  for (size_t i = 0; i < t.size(); ++i) {
    if (i > 0 && InWord(t[i - 1])) continue;
    size_t end = i + 1;
    if (t[i] == '-' && at(i + 1) == '-' && std::islower(static_cast<unsigned char>(at(i + 2)))) {
      end = i + 2;
      while (IsNameChar(at(end))) ++end;
      while (t[end - 1] == '-') --end;
      words.insert(t.substr(i, end - i));
    } else if (t[i] == '-' && IsLetter(at(i + 1))) {
      while (IsLetter(at(end))) ++end;
      if (std::isalnum(static_cast<unsigned char>(at(end))) || at(end) == '-' || at(end) == '_') continue;
      for (size_t k = i + 1; k < end; ++k) words.insert(std::string("-") + t[k]);
    } else if (slashes && t[i] == '/' && std::islower(static_cast<unsigned char>(at(i + 1)))) {
      while (std::islower(static_cast<unsigned char>(at(end)))) ++end;
      if (InWord(at(end)) && at(end) != ':') continue;
      words.insert(t.substr(i, end - i));
    } else {
      continue;
    }
    i = end - 1;
  }
  return words;
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// A manual page's source as text: roff's escaped minus as "-", font changes dropped.
std::string Unroff(std::string page) {
  ReplaceAll(page, "\\-", "-");
  for (const char* font : {"\\fB", "\\fI", "\\fR", "\\fP", "\\&"}) ReplaceAll(page, font, "");
  ReplaceAll(page, "\\(aq", "'");
  ReplaceAll(page, "\\e", "\\");
  return page;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string FirstWordAfter(const std::string& line, const std::string& prefix) {
  std::istringstream rest(line.substr(prefix.size()));
  std::string word;
  rest >> word;
  return word;
}

// The page's sections by their .SH titles.
std::map<std::string, std::string> Sections(const std::string& page) {
  std::map<std::string, std::string> sections;
  std::string* current = nullptr;
  for (const std::string& line : Lines(page)) {
    if (line.rfind(".SH ", 0) == 0) {
      current = &sections[line.substr(4)];
      continue;
    }
    if (current != nullptr) *current += line + "\n";
  }
  return sections;
}

// A section cut into pieces: a line for which `opens` gives a key starts the piece of that key.
std::map<std::string, std::string> Pieces(
    const std::string& section, const std::function<std::optional<std::string>(const std::string& line,
                                                                              const std::string& previous)>& opens) {
  std::map<std::string, std::string> pieces;
  std::string* current = nullptr;
  std::string previous;
  for (const std::string& line : Lines(section)) {
    if (auto key = opens(line, previous)) current = &pieces[*key];
    if (current != nullptr) *current += line + "\n";
    previous = line;
  }
  return pieces;
}

std::string Help(const std::string& program, const std::string& arguments) {
  const ProcessResult r = RunCommand(program + " " + arguments + " 2>&1");
  EXPECT_EQ(r.status, 0) << program << " " << arguments << "\n" << r.out;
  return r.out;
}

// The words a completion offers, each as the option it stands for: "--trace=" and a finished
// "--list " are --trace and --list.
Words Offered(const std::vector<std::string>& candidates) {
  Words words;
  for (std::string c : candidates) {
    while (!c.empty() && (c.back() == ' ' || c.back() == '=')) c.pop_back();
    if (!c.empty()) words.insert(c);
  }
  return words;
}

// --- trevlomax ------------------------------------------------------------------------------------

Words TrevlomaxSpellings() {
  Words words(SlashOptions().begin(), SlashOptions().end());
  for (const OptionSpelling& o : KnownOptions()) {
    words.insert("--" + std::string(o.name));
    if (o.letter != 0) words.insert(std::string("-") + o.letter);
  }
  return words;
}

TEST(OptionLists, TrevlomaxCompletionManualPageAndHelpListExactlyTheParsersOptions) {
  const Words all = TrevlomaxSpellings();
  const std::string manual = Unroff(Slurp(kSource / "packaging/trevlomax.1.in"));
  ASSERT_FALSE(manual.empty());
  auto sections = Sections(manual);
  const std::string help = Help(kTool, "--help");

  // The synopsis may show an option by either of its names.
  const Words synopsis = OptionWords(sections["SYNOPSIS"], true);
  Words inSynopsis(SlashOptions().begin(), SlashOptions().end());
  for (const OptionSpelling& o : KnownOptions()) {
    const std::string letter = std::string("-") + o.letter;
    inSynopsis.insert(o.letter != 0 && synopsis.count(letter) ? letter : "--" + std::string(o.name));
  }

  std::vector<Place> places = {
      {"packaging/trevlomax.1.in SYNOPSIS", synopsis, inSynopsis, all},
      {"packaging/trevlomax.1.in OPTIONS", OptionWords(sections["OPTIONS"], true), all, all},
      {"packaging/trevlomax.1.in", OptionWords(manual, true), {}, all},
      {"trevlomax --help", OptionWords(help, true), all, all},
  };
  if (HaveBash()) {
    const fs::path completion = kSource / "packaging/bash-completion/trevlomax";
    const std::string shown = fs::relative(completion, kSource).string();
    Words offered;
    for (const char* prefix : {"-", "/"}) {
      const auto candidates = Complete(completion, "_trevlomax", {"trevlomax", prefix});
      ASSERT_TRUE(candidates.has_value()) << completion;
      offered = Union(offered, Offered(*candidates));
      // An option that takes a file is offered with its "=" too, waiting for the file name.
      for (const OptionSpelling& o : KnownOptions()) {
        const std::string withValue = "--" + std::string(o.name) + "=";
        if (withValue.rfind(prefix, 0) != 0) continue;
        const bool offersValue = std::find(candidates->begin(), candidates->end(), withValue) != candidates->end();
        EXPECT_EQ(offersValue, o.value != OptionValue::Nothing) << shown << " and " << withValue;
      }
    }
    places.push_back({shown, offered, all, all});
  }
  for (const Place& p : places) ExpectExactly(p);

  // --help spells each option with what follows it, as the parser's refusals do.
  for (const OptionSpelling& o : KnownOptions()) {
    const std::string name = "--" + std::string(o.name);
    switch (o.value) {
      case OptionValue::Nothing:
        EXPECT_EQ(help.find(name + "="), std::string::npos) << "--help gives " << name << " a value";
        EXPECT_EQ(help.find(name + "[="), std::string::npos) << "--help gives " << name << " a value";
        break;
      case OptionValue::File:
        EXPECT_NE(help.find(name + "=FILE"), std::string::npos) << "--help does not show " << name << "=FILE";
        break;
      case OptionValue::OptionalFile:
        EXPECT_NE(help.find(name + "[=FILE]"), std::string::npos) << "--help does not show " << name << "[=FILE]";
        break;
      case OptionValue::Mode:
        EXPECT_NE(help.find(name + "=MODE"), std::string::npos) << "--help does not show " << name << "=MODE";
        break;
    }
  }
}

// --- trevlomax-pack -------------------------------------------------------------------------------

// One level of the pack tool's command line: the program itself (name "") or a subcommand.
struct PackLevel {
  std::string name;
  std::vector<Words> options;  // the spellings of each option --help shows ("-o", "--output")
  Words visible;
  Words all;  // also the hidden old spellings that are still taken
};

std::vector<PackLevel> PackLevels() {
  const auto app = pack::MakePackApp();
  const auto level = [](const CLI::App& a, const std::string& name) {
    PackLevel l{name, {}, {}, {}};
    for (const CLI::Option* o : a.get_options()) {
      Words spellings;
      for (const std::string& n : o->get_lnames()) spellings.insert("--" + n);
      for (const std::string& n : o->get_snames()) spellings.insert("-" + n);
      l.all = Union(l.all, spellings);
      if (o->get_group().empty() || spellings.empty()) continue;
      l.options.push_back(spellings);
      l.visible = Union(l.visible, spellings);
    }
    return l;
  };
  std::vector<PackLevel> levels = {level(*app, "")};
  for (const CLI::App* sub : app->get_subcommands({})) levels.push_back(level(*sub, sub->get_name()));
  return levels;
}

// What a synopsis or a command's tag must show: each option but the help flag, by any one of its
// spellings (by its long one when it shows none).
Words EachByOneSpelling(const PackLevel& l, const Words& named) {
  Words required;
  for (const Words& spellings : l.options) {
    if (spellings.count("--help")) continue;
    const auto shown = std::find_if(spellings.begin(), spellings.end(),
                                    [&named](const std::string& s) { return named.count(s) > 0; });
    required.insert(shown != spellings.end() ? *shown : *spellings.begin());
  }
  return required;
}

TEST(OptionLists, PackCompletionManualPageAndHelpListExactlyEachCommandsOptions) {
  const std::vector<PackLevel> levels = PackLevels();
  ASSERT_GT(levels.size(), 1u);
  Words everything;
  Words commands;
  for (const PackLevel& l : levels) {
    everything = Union(everything, l.all);
    if (!l.name.empty()) commands.insert(l.name);
  }

  const std::string page = "packaging/trevlomax-pack.1.in";
  const std::string manual = Unroff(Slurp(kSource / page));
  ASSERT_FALSE(manual.empty());
  auto sections = Sections(manual);
  // SYNOPSIS: one line group per command, each opening with ".B trevlomax-pack <command>".
  auto synopsis = Pieces(sections["SYNOPSIS"], [](const std::string& line, const std::string&) {
    const std::string opening = ".B trevlomax-pack";
    return line.rfind(opening, 0) == 0 ? std::optional(FirstWordAfter(line, opening)) : std::nullopt;
  });
  // COMMANDS: one tagged paragraph per command, its tag opening with the command's name.
  auto described = Pieces(sections["COMMANDS"], [&commands](const std::string& line, const std::string& previous) {
    const std::string word = line.rfind(".B ", 0) == 0 ? FirstWordAfter(line, ".B ") : "";
    return previous == ".TP" && commands.count(word) ? std::optional(word) : std::nullopt;
  });

  const fs::path completion = kSource / "packaging/bash-completion/trevlomax-pack";
  const bool bash = HaveBash();
  std::vector<Place> places = {{page, OptionWords(manual, false), {}, everything}};
  for (const PackLevel& l : levels) {
    const std::string shown = l.name.empty() ? "trevlomax-pack" : l.name;
    EXPECT_TRUE(synopsis.count(l.name)) << page << " SYNOPSIS has no line for " << shown;
    const Words inSynopsis = OptionWords(synopsis[l.name], false);
    places.push_back({page + " SYNOPSIS, " + shown, inSynopsis,
                      l.name.empty() ? l.visible : EachByOneSpelling(l, inSynopsis), l.all});
    if (l.name.empty()) {
      places.push_back({page + " OPTIONS", OptionWords(sections["OPTIONS"], false), l.visible, l.all});
    } else {
      EXPECT_TRUE(described.count(l.name)) << page << " COMMANDS does not describe " << l.name;
      Words each = l.visible;
      each.erase("-h");
      each.erase("--help");
      places.push_back({page + " COMMANDS, " + l.name, OptionWords(described[l.name], false), each, l.all});
    }
    // The program's own --help describes each command in a line, which may name its options.
    places.push_back({"trevlomax-pack " + (l.name.empty() ? "" : l.name + " ") + "--help",
                      OptionWords(Help(kPack, l.name + " --help"), false), l.visible,
                      l.name.empty() ? everything : l.all});
    if (!bash) continue;
    // The first word offers the commands and the program's own options; after a command, its
    // options and no hidden old spelling.
    const auto candidates = l.name.empty() ? Complete(completion, "_trevlomax_pack", {"trevlomax-pack", ""})
                                           : Complete(completion, "_trevlomax_pack", {"trevlomax-pack", l.name, "-"});
    ASSERT_TRUE(candidates.has_value()) << completion;
    const Words expected = l.name.empty() ? Union(l.visible, commands) : l.visible;
    places.push_back(
        {fs::relative(completion, kSource).string() + " after " + shown, Offered(*candidates), expected, expected});
  }
  for (const Place& p : places) ExpectExactly(p);
}

}  // namespace
}  // namespace trevlomax
