#pragma once

// Exit status of trivalonctl beyond the link results 0..8. Scripts rely on
// them: a number once given is never reused for another meaning.

// "params diff": the two sides differ.
inline constexpr int kExitDifferent = 1;
inline constexpr int kExitNoInstrument = 7;
inline constexpr int kExitPortError = 9;
inline constexpr int kExitUsage = 10;
inline constexpr int kExitWrongInstrument = 11;
inline constexpr int kExitListFile = 12;
// The link result 9 would read as the port error.
inline constexpr int kExitReplyTooLong = 13;
// A parameter file that cannot be read, holds nothing to write, or has
// findings (without --lenient).
inline constexpr int kExitFileRefused = 14;
inline constexpr int kExitSignatureInvalid = 15;
// The file is for the other instrument family.
inline constexpr int kExitFamilyMismatch = 16;
// A read or write sequence failed, or the instrument refused commands.
inline constexpr int kExitTransferFailed = 17;
inline constexpr int kExitFileNotWritten = 18;
// "backup"/"restore": the run ended, but not everything went through (a
// link error counted, or the line was lost part way).
inline constexpr int kExitFailedPartWay = 19;
// The run went through with warnings (commands refused), or --verify found
// keys that the instrument holds otherwise.
inline constexpr int kExitWarnings = 20;
// Interrupted (SIGINT), as "Abbrechen" in the window.
inline constexpr int kExitCancelled = 21;
// The question before a restore was refused: by the security level, by the
// person asked, or because nobody could be asked.
inline constexpr int kExitNotConfirmed = 22;

// "protocol check" gives its own meanings to 13..16, the worst of its files
// (higher is worse): a protocol without "SECURITY", a curve incomplete or
// damaged, a protocol changed since it was sealed, a file that cannot be
// read or is no protocol.
inline constexpr int kExitNoChecksum = 13;
inline constexpr int kExitCurveDefective = 14;
inline constexpr int kExitProtocolChanged = 15;
inline constexpr int kExitNoProtocol = 16;
// "protocol read": no measurement became pending while it waited.
inline constexpr int kExitNoMeasurement = 23;
// "protocol plot": the PNG or SVG file cannot be written.
inline constexpr int kExitImageNotWritten = 24;
// "acquire" gives 17 its own meaning: measurement operation ended because
// the disk filled up, or the data folder cannot be used.
inline constexpr int kExitDataStopped = 17;
// "aux" gives 7 and 9 their meanings over TCP: a command unanswered in
// time; no connection to the program, or the program closed it.
inline constexpr int kExitNoReply = kExitNoInstrument;
inline constexpr int kExitNoConnection = kExitPortError;
