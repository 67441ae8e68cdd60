#pragma once

// What the protocol writer asks of the instrument that measured. The
// acquisition thread passes its checked wrappers (they skip every command
// once a measurement was given up and report failures as device errors);
// the command line and the tests pass the link itself.

#include <string>
#include <string_view>

class TLink;

class IMeasurementQueries {
 public:
  virtual ~IMeasurementQueries() = default;
  // Sends Command to the measuring instrument and takes its reply; false
  // when the transfer failed or the command was skipped.
  virtual bool Query(std::string_view command) = 0;
  // The whole text of the last reply or further block, as received.
  virtual std::string Reply() const = 0;
  // The next block of a multi-block reply into Reply(): 1 a block came,
  // 0 the reply ended, -1 an error.
  virtual int NextBlock() = 0;
};

// The link as it is: one instrument address, no skipping.
class TLinkQueries : public IMeasurementQueries {
 public:
  TLinkQueries(TLink& link, int address) : link_(link), address_(address) {}
  bool Query(std::string_view command) override;
  std::string Reply() const override;
  int NextBlock() override;

 private:
  TLink& link_;
  int address_;
  // Taken at once: the reply buffer is the thread's and the next parse
  // consumes it.
  std::string reply_;
};
