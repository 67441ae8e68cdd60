#pragma once

// The role the parameter editor hands a measurement program to: it edits one
// slot's record and says how much changed. Until the program editor's own
// window is in place, the parameter form shows the program's keys instead.

#include <string>

#include "parameters/parameter_set.h"

// What the program editor needs to know about where the program goes.
struct TProgramEditContext {
  int Address = -1;  // bus address; -1 in file mode
  bool Levantis = false;
  bool AboveLevel1 = false;       // firmware level above 1
  bool AboveLevel2 = false;       // firmware level above 2
  int FeatureLevel = 0;           // 2 at level 4, 1 at levels 2 and 3, 0 below
  std::string Unit1{kEmptyUnit};  // the two user units, 4 characters each
  std::string Unit2{kEmptyUnit};
  int Slot = 0;
  friend bool operator==(const TProgramEditContext&, const TProgramEditContext&) = default;
};

inline int FeatureLevelOf(int firmwareLevel) {
  return firmwareLevel >= 4 ? 2 : firmwareLevel >= 2 ? 1 : 0;
}

// Results of EditProgram.
inline constexpr int kProgramUnchanged = 0;
inline constexpr int kProgramChanged = 1;
// Changed, calibration values included: the instrument is told to calibrate.
inline constexpr int kProgramCalibrationChanged = 2;

class IProgramEditor {
 public:
  virtual ~IProgramEditor() = default;
  // Modal; Program is changed only when the result is not kProgramUnchanged.
  virtual int EditProgram(TProgramRec& program, const TProgramEditContext& context) = 0;
};
