#pragma once

// Starting other programs (plug-ins, external tools) from a command line.

#include <QString>
#include <vector>

class IProcessStarter {
 public:
  virtual ~IProcessStarter() = default;
  // Splits the command line like a shell would (quotes group words) and
  // starts the program. WaitExit blocks until the program ends; otherwise the
  // program is detached and outlives us. WaitIdle asks to wait until the
  // program has started: Linux has no "input idle", and the start itself is
  // confirmed before this returns either way. False, silently, when the
  // program cannot be started.
  virtual bool StartProgram(const QString& commandLine, bool waitIdle, bool waitExit) = 0;
};

class TProcessStarter : public IProcessStarter {
 public:
  bool StartProgram(const QString& commandLine, bool waitIdle, bool waitExit) override;
};

// Records each call and answers with result.
class TFakeProcessStarter : public IProcessStarter {
 public:
  struct TCall {
    QString commandLine;
    bool waitIdle;
    bool waitExit;
  };

  bool StartProgram(const QString& commandLine, bool waitIdle, bool waitExit) override {
    calls.push_back({commandLine, waitIdle, waitExit});
    return result;
  }

  bool result = true;
  std::vector<TCall> calls;
};
