#pragma once
// Answers given on the command line to the questions of a run nobody watches; the recording
// window gives them (run_recorder.h), so they are declared on its side.

namespace trevlomax {

struct PreAnswers {
  bool assumeYes = false;       // -y, --assume-yes: Yes to the administrator question
  bool allowReinstall = false;  // Yes to the same-version question
  bool allowOlder = false;      // Yes to the older-version question
  bool noReboot = false;        // No to the restart question
};

}  // namespace trevlomax
