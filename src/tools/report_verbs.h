#pragma once

// "report": printed reports as PDF files, without windows.

#include <iosfwd>
#include <string>
#include <vector>

#include "parameters/parameter_report.h"
#include "parameters/report_layout.h"

struct TReportArguments {
  std::string File;        // UTF-8
  std::string Pdf;         // UTF-8
  bool Named = false;      // "Benannte Programme"
  bool HelpTexts = false;  // "Hilfstexte"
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
  std::ostream* Out = nullptr;
  std::ostream* Err = nullptr;
};

// "report params": 0 written (whatever the signature), 14 the file cannot
// be read, 18 the PDF file cannot be written.
int RunReport(const TReportArguments& arguments, const TReportVerbContext& context);
