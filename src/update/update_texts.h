/*
 * Holds every fixed caption, question, error and status string the update procedure shows, as
 * inline constexpr pointers, so each including file shares one definition. The spacing,
 * punctuation and spelling are part of each text, so an edit changes what is shown and matched.
 */
#pragma once
// The fixed texts of the update procedure, byte for byte as users and scripts know them.
namespace trevlomax::texts {

inline constexpr const char* kCaption = "Trevlo";
// Differs from kCaption only by its last blank; folding the two into one changes the restart box's
// title.
inline constexpr const char* kRestartCaption = "Trevlo ";  // with its trailing blank

// The blank after the exclamation marks belongs to the text.
inline constexpr const char* kDeviceDoesNotMatch = "The device does not match with this FW !!! ";
inline constexpr const char* kFirmwareDoesNotMatch =
    "FW does not match with device or does not select proper update FW !!";
inline constexpr const char* kOlderQuestion = "The FW is older than previous one. Do you want to continue?";
inline constexpr const char* kSameQuestion = "The FW is the same as previous one. Do you want to continue?";
inline constexpr const char* kNotSupported = "Not support this Model!\nPlease contact your vendor!";
inline constexpr const char* kChecksumError = "Checksum error!";
inline constexpr const char* kError911 = "Error 911!\nPlease contact your vendor!";
inline constexpr const char* kError973 = "Error 973!!!\nPlease contact your vendor immediately!";
inline constexpr const char* kError979 = "Error 979!!!\nPlease contact your vendor immediately!";
inline constexpr const char* kBufferError911 = "Write buffer command error Error 911!\nPlease contact your vendor!";
inline constexpr const char* kBufferError912 = "Write buffer command error Error 912!\nPlease contact your vendor!";
inline constexpr const char* kBufferError913 = "Write buffer command error Error 913!\nPlease contact your vendor!";
inline constexpr const char* kFlashMayError =
    "Flash may error, please close this window and restart your system!";
// The adjacent literals join into one string; the blank that separates "saved" and "before" ends
// the first piece.
inline constexpr const char* kRestartQuestion =
    "Update Successful.\nPlease re-boot your computer and that all unsaved data should be saved "
    "before rebooting the system.";

// Our own: exclusive use of the drive was refused.
inline constexpr const char* kDriveInUse =
    "Another program is using this drive.\nClose it, then start the update again.";

inline constexpr const char* kStatusUpload = "Upload...";
// Unlike the restart question's first line, this status has no full stop.
inline constexpr const char* kStatusSuccessful = "Update Successful";

}  // namespace trevlomax::texts
