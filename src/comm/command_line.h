#pragma once

// One command typed by an expert into the command line dialog.

#include <QString>
#include <string_view>

class TLink;

struct TCommandLineResult {
  bool Ok = false;
  QString Status;  // the link's result text
  QString Reply;   // the whole reply
};

// QueryCommand, then the result text and everything the reply holds.
TCommandLineResult RunCommandLine(TLink& link, int address, std::string_view command);
