#pragma once

// "report": printed reports as PDF files, without windows.

#include <iosfwd>
#include <string>
#include <vector>

#include "parameters/parameter_report.h"
#include "parameters/report_layout.h"
#include "protocols/chart_data.h"

struct TReportArguments {
  bool Protocol = false;   // "report protocol"; else "report params"
  std::string File;        // UTF-8
  std::string Pdf;         // UTF-8
  bool Named = false;      // "Benannte Programme"
  bool HelpTexts = false;  // "Hilfstexte"
  // "report protocol": the files (UTF-8), the report form, the zoom box,
  // the colour mode and the paper name (A4 when empty).
  std::vector<std::string> Files;
  int Kind = 1;  // 1 page, 2 list, 3 curve family
  int Zoom = 0;
  int Color = 2;
  std::string Paper;
};

// Verb[0] is "report"; false with the problem for the usage message.
bool ParseReportArguments(const std::vector<std::string>& verb, TReportArguments& arguments,
                          std::string& problem);

struct TReportVerbContext {
  // From the program settings; AllPrograms and HelpTexts come from the
  // arguments.
  TReportOptions Options;
  // User, program and mark.
  TReportHeader Header;
  // The protocol reports' colours (colour mode 1) and "Compare".
  TCurveColors Colors;
  int Compare = 0;
  std::ostream* Out = nullptr;
  std::ostream* Err = nullptr;
};

// "report params": 0 written (whatever the signature), 14 the file cannot
// be read, 18 the PDF file cannot be written.
// "report protocol": 18 the PDF file cannot be written, else the worst
// that "protocol check" gives the files (an unreadable one is named on Err
// and printed as such, the rest printed).
int RunReport(const TReportArguments& arguments, const TReportVerbContext& context);
