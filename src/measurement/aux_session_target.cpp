/*
 * Adapts IAuxTarget to whatever TSampleSession the session function returns at the moment of each
 * call, so commands reach the session current at that time. Optional hooks override the sample
 * mode and supply window showing, the parameter folder and the restore object. An empty hook falls
 * back to a fixed default.
 */
#include "measurement/aux_session_target.h"

#include "measurement/sample_session.h"

// Without a hook, this returns 0 when there is no active session, 2 while paused and 1 while
// running. "UF" goes ahead only at 0.
int TSessionAuxTarget::SampleMode() const {
  if (hooks_.SampleMode) {
    return hooks_.SampleMode();
  }
  const TSampleSession* session = session_();
  if (session == nullptr || !session->Active()) {
    return 0;
  }
  return session->Paused() ? 2 : 1;
}

// Each command fetches the session anew and returns false without one, so the host receives reply
// 0.
bool TSessionAuxTarget::RemoteControl(int kind) {
  TSampleSession* session = session_();
  return session != nullptr && session->RemoteControl(kind);
}

void TSessionAuxTarget::ShowWindows(bool normal) {
  if (hooks_.ShowWindows) {
    hooks_.ShowWindows(normal);
  }
}

bool TSessionAuxTarget::SetCommand(int address, const std::string& text) {
  TSampleSession* session = session_();
  return session != nullptr && session->SetCommand(address, text);
}

bool TSessionAuxTarget::SetProgramm(int address, int number) {
  TSampleSession* session = session_();
  return session != nullptr && session->SetProgramm(address, number);
}

bool TSessionAuxTarget::SetContainerA(int address, const std::string& text) {
  TSampleSession* session = session_();
  return session != nullptr && session->SetContainerA(address, text);
}

bool TSessionAuxTarget::SetContainerB(int address, const std::string& text) {
  TSampleSession* session = session_();
  return session != nullptr && session->SetContainerB(address, text);
}

bool TSessionAuxTarget::SetRemark(int address, const std::string& text) {
  TSampleSession* session = session_();
  return session != nullptr && session->SetRemark(address, text);
}

bool TSessionAuxTarget::SetUserName(const std::string& text) {
  TSampleSession* session = session_();
  return session != nullptr && session->SetUserName(text);
}

// Without a hook the folder is empty, so relative "UF" names resolve against the working
// directory.
std::string TSessionAuxTarget::ParameterFolder() const {
  return hooks_.ParameterFolder ? hooks_.ParameterFolder() : std::string();
}

IPlcRestore* TSessionAuxTarget::PlcRestore() {
  return hooks_.PlcRestore ? hooks_.PlcRestore() : nullptr;
}
