#pragma once

// The host's commands on a measurement session: what the program and
// "trivalonctl acquire" hand to the auxiliary channel.

#include <functional>
#include <string>
#include <utility>

#include "measurement/aux_channel.h"

class TSampleSession;

class TSessionAuxTarget : public IAuxTarget {
 public:
  // What the session does not know. Empty functions: "SampleMode" from the
  // session's own state, "SS" does nothing, no restore.
  struct THooks {
    std::function<int()> SampleMode;
    std::function<void(bool normal)> ShowWindows;
    std::function<std::string()> ParameterFolder;
    std::function<IPlcRestore*()> PlcRestore;
  };

  // Session may return none while the window that owns it does not exist
  // yet; every command fails then.
  TSessionAuxTarget(std::function<TSampleSession*()> session, THooks hooks)
      : session_(std::move(session)), hooks_(std::move(hooks)) {}

  int SampleMode() const override;
  bool RemoteControl(int kind) override;
  void ShowWindows(bool normal) override;
  bool SetCommand(int address, const std::string& text) override;
  bool SetProgramm(int address, int number) override;
  bool SetContainerA(int address, const std::string& text) override;
  bool SetContainerB(int address, const std::string& text) override;
  bool SetRemark(int address, const std::string& text) override;
  bool SetUserName(const std::string& text) override;
  std::string ParameterFolder() const override;
  IPlcRestore* PlcRestore() override;

 private:
  std::function<TSampleSession*()> session_;
  THooks hooks_;
};
