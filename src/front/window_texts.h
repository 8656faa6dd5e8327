#pragma once
// The texts and names the window, the console and the start-up show or leave behind, byte for
// byte as users and scripts know them.
#include "core/version.h"

namespace trevlomax::window_text {

// The application object's title and the single-instance key.
inline constexpr const char* kApplicationTitle = "VXN Osmira";
inline constexpr const char* kInstanceKey = "VXN Osmira";
// Form1 before discovery sets its own caption.
inline constexpr const char* kFormCaption = "Trevlomax v" TREVLOMAX_VERSION_TEXT "-F";
inline constexpr const char* kUpdateLabel = "Update F/W to ";  // Label2
inline constexpr const char* kPanelBeforeDiscovery = "Can't recognize device!";  // Panel1
inline constexpr const char* kUpdateButton = "Update";  // bbFlash
inline constexpr const char* kExitButton = "Exit";      // btnExit
inline constexpr const char* kUnknownError = "Unknown error";
// --version, first line.
inline constexpr const char* kToolVersion = "trevlomax " TREVLOMAX_VERSION_TEXT;

}  // namespace trevlomax::window_text
