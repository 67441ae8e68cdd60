// Build check: every literal the sources hand to Translate must have an
// English entry in the dictionary.
//   mld_check <dictionary.mld> <source folder>...

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>

#include "platform/translation.h"
#include "platform/translation_check.h"

namespace {

// Only files ending exactly in ".cpp" or ".h" are scanned; the comparison is case-sensitive, so
// ".CPP" or ".hpp" files are skipped.
bool IsSource(const std::filesystem::path& file) {
  const std::string extension = file.extension().string();
  return extension == ".cpp" || extension == ".h";
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 marks a usage or read error, which keeps it apart from 1, meaning faults were
  // found.
  if (argc < 3) {
    std::cerr << "usage: mld_check <dictionary.mld> <source folder>...\n";
    return 2;
  }
  TTranslator translator;
  if (!translator.LoadFromFile(QString::fromLocal8Bit(argv[1]))) {
    std::cerr << "mld_check: cannot read " << argv[1] << "\n";
    return 2;
  }
  std::size_t faults = 0;
  std::size_t literals = 0;
  for (int i = 2; i < argc; ++i) {
    std::error_code error;
    // The error_code form reports an unreadable folder instead of throwing, and that stops the
    // whole check with exit 2.
    std::filesystem::recursive_directory_iterator it(argv[i], error);
    if (error) {
      std::cerr << "mld_check: cannot read " << argv[i] << "\n";
      return 2;
    }
    for (const auto& entry : it) {
      if (!entry.is_regular_file() || !IsSource(entry.path())) {
        continue;
      }
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string source((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
      // Every Translate call with a literal is counted, well-formed or not; the count only feeds
      // the summary line.
      literals += FindTranslateCalls(source).size();
      for (const std::string& fault :
           CheckTranslations(translator, source, entry.path().string())) {
        std::cout << fault << "\n";
        ++faults;
      }
    }
  }
  std::cout << "mld_check: " << literals << " translated literals, " << faults << " faults\n";
  // Returns 1 when any fault was printed, so a build step fails.
  return faults == 0 ? 0 : 1;
}
