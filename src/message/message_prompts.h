#pragma once

// Everything Message shows or sounds outside its own windows goes through
// this interface, so tests can stand in for the user's desktop.

#include <QString>

class IMessagePrompts {
 public:
  virtual ~IMessagePrompts() = default;

  virtual void Beep() = 0;
  // A modal message with an OK button.
  virtual void MessageBox(const QString& caption, const QString& text) = 0;
  // Opens a local HTML page in the user's viewer; false when it cannot.
  virtual bool OpenPage(const QString& file) = 0;
  // A problem worth a line in the log that the user need not be bothered
  // with.
  virtual void LogFailure(const QString& text) = 0;
};
