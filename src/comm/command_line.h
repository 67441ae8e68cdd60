#pragma once

// One command typed by an expert into the command line dialog.

#include <QString>
#include <string_view>

class TLink;

struct TCommandLineResult {
  bool Ok = false;
  // The link's result text; when nothing went on the line, why not, so
  // that a command never sent cannot read "NO ERROR".
  QString Status;
  QString Reply;  // the whole reply of this command; empty without one
};

// QueryCommand, then the result text and everything the reply holds.
TCommandLineResult RunCommandLine(TLink& link, int address, std::string_view command);
