#pragma once

// Ties the port's recording hook to the program's traffic recorder, so the
// port never depends on how or when the recorder writes.

#include <cstdint>

#include "comm/serial_port.h"

class TSnoopyWriter;

class TSnoopyRecorder : public ITrafficRecorder {
 public:
  explicit TSnoopyRecorder(TSnoopyWriter& writer) : writer_(writer) {}
  void RecordEvent(int kind, uint8_t value) override;

 private:
  TSnoopyWriter& writer_;
};
