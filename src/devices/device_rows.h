#pragma once

// The rows of a device list as the device operations see them. The main
// window's list view, the command-line tool and the tests each provide one.

#include <memory>
#include <vector>

#include "devices/device_entry.h"

class IDeviceRows {
 public:
  virtual ~IDeviceRows() = default;
  virtual int Count() const = 0;
  virtual TDeviceEntry& Entry(int row) = 0;
  // Appends the entry as a new row; returns its index.
  virtual int Add(std::unique_ptr<TDeviceEntry> entry) = 0;
  // The entry of the row changed; show it. True when what the row shows
  // changed (rows that show nothing give false).
  virtual bool Refresh(int row) = 0;
  virtual void Clear() = 0;
  // An instrument was registered (the "found" sound).
  virtual void PlayFound() {}
};

// Rows that are plain entries in memory.
class TDeviceVector : public IDeviceRows {
 public:
  int Count() const override { return static_cast<int>(entries_.size()); }
  TDeviceEntry& Entry(int row) override { return *entries_.at(static_cast<std::size_t>(row)); }
  int Add(std::unique_ptr<TDeviceEntry> entry) override {
    entries_.push_back(std::move(entry));
    return Count() - 1;
  }
  bool Refresh(int) override { return false; }
  void Clear() override { entries_.clear(); }
  void PlayFound() override { ++foundSounds_; }

  int FoundSounds() const { return foundSounds_; }
  std::vector<const TDeviceEntry*> Entries() const {
    std::vector<const TDeviceEntry*> result;
    for (const auto& entry : entries_) {
      result.push_back(entry.get());
    }
    return result;
  }

 private:
  std::vector<std::unique_ptr<TDeviceEntry>> entries_;
  int foundSounds_ = 0;
};
