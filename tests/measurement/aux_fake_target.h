/*
 * Implements IAuxTarget and IPlcRestore by appending every call received to a Calls list as one
 * text line, with the arguments spelled out. The answers come from public fields a test sets
 * beforehand. Mode drives SampleMode, which RemoteControl kinds are accepted, and whether tasks
 * are taken. Prepares and Succeeds fix the restore's answers, and HasRestore decides whether
 * PlcRestore hands out the embedded restore or null. The optional hooks run inside RemoteControl
 * and ExecuteRestore after the call is recorded.
 */
#pragma once

// What the host's commands act on, recording: each call as one line of
// text, the session's rules for starting, pausing and stopping, a restore
// that answers as told.

#include <functional>
#include <string>
#include <vector>

#include "measurement/aux_channel.h"
#include "parameters/backup_job.h"

class TFakeRestore : public IPlcRestore {
 public:
  // Records the address and the path exactly as passed, so tests can check the file name the
  // command resolved.
  bool PrepareRestore(int address, const std::string& path) override {
    Calls.push_back("PrepareRestore " + std::to_string(address) + " " + path);
    return Prepares;
  }
  bool ExecuteRestore() override {
    Calls.push_back("ExecuteRestore");
    // The hook runs after the call is recorded but before Succeeds is read, so it can still change
    // the answer to this very call.
    if (OnExecute) {
      OnExecute();
    }
    return Succeeds;
  }

  bool Prepares = true;
  bool Succeeds = true;
  std::function<void()> OnExecute;
  std::vector<std::string> Calls;
};

class TFakeAuxTarget : public IAuxTarget {
 public:
  int SampleMode() const override { return Mode; }
  bool RemoteControl(int kind) override {
    Record("RemoteControl " + std::to_string(kind));
    if (OnRemoteControl) {
      OnRemoteControl(kind);
    }
    // As the measurement window decides by "SampleMode".
    switch (Mode) {
      case 0:
        return kind == 1;
      case 1:
        return kind == 0 || kind == 2;
      case 2:
        return kind == 0 || kind == 1;
      default:
        return false;
    }
  }
  void ShowWindows(bool normal) override { Record(normal ? "ShowWindows 1" : "ShowWindows 0"); }
  bool SetCommand(int address, const std::string& text) override {
    return Task("SetCommand " + std::to_string(address) + " " + text);
  }
  bool SetProgramm(int address, int number) override {
    return Task("SetProgramm " + std::to_string(address) + " " + std::to_string(number));
  }
  bool SetContainerA(int address, const std::string& text) override {
    return Task("SetContainerA " + std::to_string(address) + " " + text);
  }
  bool SetContainerB(int address, const std::string& text) override {
    return Task("SetContainerB " + std::to_string(address) + " " + text);
  }
  bool SetRemark(int address, const std::string& text) override {
    return Task("SetRemark " + std::to_string(address) + " " + text);
  }
  bool SetUserName(const std::string& text) override { return Task("SetUserName " + text); }
  std::string ParameterFolder() const override { return Folder; }
  // The pointer refers into this object and is valid only while it lives.
  IPlcRestore* PlcRestore() override { return HasRestore ? &Restore : nullptr; }

  int Mode = 0;
  std::string Folder;
  bool HasRestore = true;
  TFakeRestore Restore;
  std::function<void(int kind)> OnRemoteControl;
  std::vector<std::string> Calls;

 private:
  void Record(std::string call) { Calls.push_back(std::move(call)); }
  // Tasks for the instruments need a run (active or paused).
  bool Task(std::string call) {
    Record(std::move(call));
    return Mode >= 1;
  }
};
