#pragma once

#include <functional>

#include "relocator/file_operations.h"

class QWidget;

namespace relocator {

// The tool's questions and errors as message boxes.
class TWidgetRelocatorPrompts : public IRelocatorPrompts {
 public:
  // Gives the window a box belongs to at the moment it opens: during a file
  // operation the progress window, so that the box stays on top of it.
  using TParentFunction = std::function<QWidget*()>;
  explicit TWidgetRelocatorPrompts(TParentFunction parent) : parent_(std::move(parent)) {}

  TConflictAnswer AskReplace(const QString& existingFile, const QString& incomingFile) override;
  bool AskReplaceSettingsFiles(const std::vector<TSettingsReplacement>& files) override;
  void ShowError(const QString& text) override;

 private:
  TParentFunction parent_;
};

}  // namespace relocator
