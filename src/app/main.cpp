/*
 * Linux entry point. It first repairs closed standard descriptors, then fills the front-end hooks
 * that the build options allow (Qt display check and factory, journal sender) and an optional
 * logind inhibitor, and hands everything to AppMain. An exception escaping AppMain is printed and
 * turned into kExitFailure.
 */
#include <exception>
#include <iostream>

#include "app/app_main.h"
#include "app/carried_package.h"
#include "os/safe_files.h"
#include "run/exit_codes.h"

#if TREVLOMAX_WITH_QT
#include "front/qt/display_probe.h"
#include "front/qt/qt_front_end.h"
#endif
#if TREVLOMAX_WITH_LOGIND
#include "os/posix/logind_inhibitor.h"
#endif
#if TREVLOMAX_WITH_JOURNAL
#include "os/posix/journal.h"
#endif

int main(int argc, char** argv) {
  // First of all: a file opened later must not become stdout and receive the prompts.
  trevlomax::ReopenClosedStandardDescriptors();
  try {
    trevlomax::GuiHooks gui;
#if TREVLOMAX_WITH_QT
    // The Qt front end is usable only when Qt finds a display and that display can be reached; an
    // unreachable display prints its reason and gives false.
    gui.usable = [] {
      if (!trevlomax::QtDisplayUsable()) return false;
      std::string why;
      if (trevlomax::DisplayReachable(why)) return true;
      std::cerr << "trevlomax: " << why << "\n";
      return false;
    };
    gui.make = trevlomax::MakeQtFrontEnd;
#endif
#if TREVLOMAX_WITH_JOURNAL
    gui.journal = [](const std::string& summary, trevlomax::Outcome outcome, int32_t exitCode) {
      const bool failed = outcome == trevlomax::Outcome::Error || outcome == trevlomax::Outcome::Interrupted;
      trevlomax::SendToJournal({summary, failed, trevlomax::OutcomeName(outcome), exitCode});
    };
#endif
    // Without logind support AppMain receives a null inhibitor.
    trevlomax::Inhibitor* inhibitor = nullptr;
#if TREVLOMAX_WITH_LOGIND
    // Lives on main's stack, so it stays valid for the whole of AppMain.
    trevlomax::LogindInhibitor logind;
    inhibitor = &logind;
#endif
    return trevlomax::AppMain(argc, argv, trevlomax::CarriedPackage(), gui, inhibitor);
  } catch (const std::exception& e) {
    std::cerr << "trevlomax: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "trevlomax: unexpected failure\n";
  }
  // Reached only after one of the two catches.
  return trevlomax::kExitFailure;
}
