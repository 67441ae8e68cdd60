/*
 * Makes a uniquely named folder with mkdtemp and removes it recursively on destruction; the two
 * helpers read and write whole files as raw bytes.
 */
#include "support/temp_folder.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

TTempFolder::TTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "trivalon-test-XXXXXX").string();
  // If mkdtemp fails, path_ stays empty and the destructor removes nothing.
  if (char* made = mkdtemp(pattern.data())) {
    path_ = made;
  }
}

TTempFolder::~TTempFolder() {
  std::error_code ec;
  if (!path_.empty()) {
    // Owner rights go back on the top folder first, so a test that took them away cannot block the
    // removal; errors land in ec and are ignored.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
}

std::string ReadFileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFileBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}
