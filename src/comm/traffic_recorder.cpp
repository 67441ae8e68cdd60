/*
 * Forwards each port event unchanged to the wrapped writer.
 */
#include "comm/traffic_recorder.h"

#include "platform/snoopy_writer.h"

void TSnoopyRecorder::RecordEvent(int kind, uint8_t value) {
  writer_.RecordEvent(kind, value);
}
