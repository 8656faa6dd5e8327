/*
 * Fixed user-facing texts, each an inline constexpr pointer to a string literal, so every file
 * that includes this header shares one definition. Several keep exact blanks and line breaks: two
 * captions differ only by a trailing blank, and multi-line messages split with "\n". kMainCaption
 * is joined at compile time, so TREVLOMAX_VERSION_TEXT must expand to a string literal.
 */
#pragma once
// The fixed texts of discovery and the update procedure, byte for byte as users and scripts
// know them.
#include "core/version.h"

namespace trevlomax::texts {

// Differs from kRestartCaption only by that one's trailing blank.
inline constexpr const char* kCaption = "Trevlo";
// The main window's caption once discovery has run (with its leading blank).
inline constexpr const char* kMainCaption = " Trevlomax v" TREVLOMAX_VERSION_TEXT;

// The second line begins with a blank after the "\n".
inline constexpr const char* kNoDevice = "You don't have administrator right to process.\n or No device is recognized!";
// One sentence over two literals; the blank before the first literal's closing quote keeps the
// words apart.
inline constexpr const char* kAdminQuestion =
    "User is required to have Administrator rights in order to execute the firmware flash utility "
    "successfully.";
inline constexpr const char* kNoCompatibleDevice = "No compatible device is detected!";

inline constexpr const char* kRestartCaption = "Trevlo ";  // with its trailing blank

// Keeps the blank after the exclamation marks.
inline constexpr const char* kDeviceDoesNotMatch = "The device does not match with this FW !!! ";
inline constexpr const char* kFirmwareDoesNotMatch =
    "FW does not match with device or does not select proper update FW !!";
inline constexpr const char* kOlderQuestion = "The FW is older than previous one. Do you want to continue?";
inline constexpr const char* kSameQuestion = "The FW is the same as previous one. Do you want to continue?";
inline constexpr const char* kNotSupported = "Not support this Model!\nPlease contact your vendor!";
inline constexpr const char* kChecksumError = "Checksum error!";
// Each numbered error puts its contact line after a "\n".
inline constexpr const char* kError911 = "Error 911!\nPlease contact your vendor!";
inline constexpr const char* kError973 = "Error 973!!!\nPlease contact your vendor immediately!";
inline constexpr const char* kError979 = "Error 979!!!\nPlease contact your vendor immediately!";
inline constexpr const char* kBufferError911 = "Write buffer command error Error 911!\nPlease contact your vendor!";
inline constexpr const char* kBufferError912 = "Write buffer command error Error 912!\nPlease contact your vendor!";
inline constexpr const char* kBufferError913 = "Write buffer command error Error 913!\nPlease contact your vendor!";
inline constexpr const char* kFlashMayError =
    "Flash may error, please close this window and restart your system!";
// Joined from two literals; the first ends with a blank.
inline constexpr const char* kRestartQuestion =
    "Update Successful.\nPlease re-boot your computer and that all unsaved data should be saved "
    "before rebooting the system.";

// Our own: the drive could not be held for the update.
inline constexpr const char* kDriveGone =
    "The drive is no longer where it was found: it was unplugged or replaced.\nConnect it, then start the update "
    "again.";
inline constexpr const char* kDriveInUse =
    "Another program is using this drive.\nClose it, then start the update again.";

// kStatusSuccessful is kRestartQuestion's first line without its full stop.
inline constexpr const char* kStatusUpload = "Upload...";
inline constexpr const char* kStatusSuccessful = "Update Successful";

}  // namespace trevlomax::texts
