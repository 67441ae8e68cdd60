/*
 * Tests reading a 20-byte version record from a named ELF section and the file version built from
 * it. BuildElf assembles a small ELF file from a TElfLayout whose fields each damage one part;
 * ParseTrivalonSection must accept the good forms, reject every damaged one, and clear its output
 * when it fails. Every truncation and many single-byte changes are run to check bounds.
 * ReadFileVersion adds flags and the modification date, and the tests compare both the test
 * binary's own embedded record and its build version.
 */
#include "common/file_version.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "build_info.h"
#include "common/time_utils.h"
#include "support/system_times.h"
#include "support/temp_folder.h"

// The test program carries a record of its own, so the reader is also
// checked against what the compiler and linker really produce.
TRIVALON_PLUGIN_SECTION(0x000B, 3, 1, 4, 15, 0x0002);

namespace {

// Little-endian writers that store only the low bytes of v.
void Put16(std::string& b, std::size_t at, uint64_t v) {
  for (int i = 0; i < 2; ++i)
    b[at + i] = static_cast<char>(v >> (8 * i));
}
void Put32(std::string& b, std::size_t at, uint64_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + i] = static_cast<char>(v >> (8 * i));
}
void Put64(std::string& b, std::size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i)
    b[at + i] = static_cast<char>(v >> (8 * i));
}

// The documented 20-byte record, built independently of the macro.
std::string MakeRecord(uint16_t capabilities, uint16_t major, uint16_t minor, uint16_t release,
                       uint16_t build, uint16_t flags) {
  // Magic TRVN at 0, layout 1 at 4, capabilities at 6, the four version parts at 8 to 15, flags at
  // 16, and bytes 18 and 19 left zero.
  std::string r(20, '\0');
  r.replace(0, 4, "TRVN");
  Put16(r, 4, 1);
  Put16(r, 6, capabilities);
  Put16(r, 8, major);
  Put16(r, 10, minor);
  Put16(r, 12, release);
  Put16(r, 14, build);
  Put16(r, 16, flags);
  return r;
}

// What a hand-made ELF file looks like and how it may be damaged.
struct TElfLayout {
  bool Is64 = true;
  bool BigEndian = false;
  std::string Record = MakeRecord(0x0009, 5, 2, 0, 17, 0);
  std::string Name = ".trivalon";
  uint32_t Type = 1;                     // SHT_PROGBITS
  // Left empty, the section points at the record's real offset.
  std::optional<uint64_t> RecordOffset;  // replaces the record's file offset
  uint64_t NameOffsetShift = 0;          // added to the record's name offset
  // e_shstrndx, the index of the section-name table; 3 is where BuildElf puts it.
  int NamesIndex = 3;
  int EntrySizeShrink = 0;
  bool ExtendedNumbering = false;  // counts kept in section header 0
};

// Header, a code section, the record, the name table, then the section
// headers at the very end, so that every truncation cuts them.
std::string BuildElf(const TElfLayout& s) {
  const std::size_t headerSize = s.Is64 ? 64 : 52;
  const std::size_t entrySize = s.Is64 ? 64 : 40;
  const std::string code = "\x90\x90\x90\xC3";
  const std::string names =
      std::string(1, '\0') + ".text" + '\0' + s.Name + '\0' + ".shstrtab" + '\0';
  const uint32_t textName = 1;
  const uint32_t recordName = 7;
  const uint32_t namesName = recordName + static_cast<uint32_t>(s.Name.size()) + 1;

  std::string b(headerSize, '\0');
  const std::size_t codeOffset = b.size();
  b += code;
  const std::size_t recordOffset = b.size();
  b += s.Record;
  const std::size_t namesOffset = b.size();
  b += names;
  // Pads so the section header table starts on an 8-byte boundary. For ELF64 with the default
  // name: 64 + 4 + 20 + 27 = 115 becomes 120, and four 64-byte headers make 376 bytes.
  b.resize((b.size() + 7) / 8 * 8, '\0');
  const std::size_t tableOffset = b.size();
  b.resize(tableOffset + 4 * entrySize, '\0');

  b[0] = 0x7F;
  b.replace(1, 3, "ELF");
  b[4] = s.Is64 ? 2 : 1;
  b[5] = s.BigEndian ? 2 : 1;
  b[6] = 1;
  Put16(b, 0x10, 3);                  // shared object
  Put16(b, 0x12, s.Is64 ? 0x3E : 3);  // x86-64 / i386
  Put32(b, 0x14, 1);
  const uint16_t count = s.ExtendedNumbering ? 0 : 4;
  // With extended numbering e_shnum is 0 and e_shstrndx is 0xFFFF, and the real count 4 and index
  // 3 go into sh_size and sh_link of section 0.
  const uint16_t namesIndex = s.ExtendedNumbering ? 0xFFFF : static_cast<uint16_t>(s.NamesIndex);
  const uint16_t shentsize = static_cast<uint16_t>(entrySize - s.EntrySizeShrink);
  if (s.Is64) {
    // ELF64 places e_shoff at 0x28, e_ehsize at 0x34, e_shentsize at 0x3A, e_shnum at 0x3C and
    // e_shstrndx at 0x3E; the ELF32 offsets below are 0x20, 0x28, 0x2E, 0x30 and 0x32.
    Put64(b, 0x28, tableOffset);
    Put16(b, 0x34, headerSize);
    Put16(b, 0x3A, shentsize);
    Put16(b, 0x3C, count);
    Put16(b, 0x3E, namesIndex);
  } else {
    Put32(b, 0x20, tableOffset);
    Put16(b, 0x28, headerSize);
    Put16(b, 0x2E, shentsize);
    Put16(b, 0x30, count);
    Put16(b, 0x32, namesIndex);
  }

  // Writes sh_name, sh_type, sh_flags, sh_offset, sh_size and sh_link, with sh_addralign set to 1.
  const auto section = [&](int index, uint32_t name, uint32_t type, uint64_t flags, uint64_t offset,
                           uint64_t size, uint32_t link) {
    const std::size_t at = tableOffset + index * entrySize;
    Put32(b, at, name);
    Put32(b, at + 4, type);
    if (s.Is64) {
      Put64(b, at + 8, flags);
      Put64(b, at + 0x18, offset);
      Put64(b, at + 0x20, size);
      Put32(b, at + 0x28, link);
      Put64(b, at + 0x30, 1);
    } else {
      Put32(b, at + 8, flags);
      Put32(b, at + 0x10, offset);
      Put32(b, at + 0x14, size);
      Put32(b, at + 0x18, link);
      Put32(b, at + 0x20, 1);
    }
  };
  section(0, 0, 0, 0, 0, s.ExtendedNumbering ? 4 : 0, s.ExtendedNumbering ? 3 : 0);
  // Flags 6 mark code as allocated and executable, flags 2 the record as allocated only, and type
  // 3 the name table as a string table.
  section(1, textName, 1, 6, codeOffset, code.size(), 0);
  section(2, recordName + static_cast<uint32_t>(s.NameOffsetShift), s.Type, 2,
          s.RecordOffset.value_or(recordOffset), s.Record.size(), 0);
  section(3, namesName, 3, 0, namesOffset, names.size(), 0);
  return b;
}

}  // namespace

TEST(TrivalonSection, ReadsWellFormedFiles) {
  struct Case {
    const char* What;
    TElfLayout Layout;
  };
  TElfLayout elf32;
  elf32.Is64 = false;
  TElfLayout extended;
  extended.ExtendedNumbering = true;
  TElfLayout longer;
  longer.Record = MakeRecord(0x0009, 5, 2, 0, 17, 0) + "future fields";
  // A layout above 1 with extra bytes is still read from its first 20 bytes.
  longer.Record[4] = 2;  // a later layout keeps the first 20 bytes
  const Case cases[] = {
      {"ELF64", TElfLayout{}},
      {"ELF32", elf32},
      {"extended numbering", extended},
      {"longer record", longer},
  };
  for (const Case& c : cases) {
    TTrivalonSection section;
    ASSERT_TRUE(ParseTrivalonSection(BuildElf(c.Layout), section)) << c.What;
    EXPECT_EQ(section.Capabilities, 0x0009) << c.What;
    EXPECT_EQ(section.Version[0], 5) << c.What;
    EXPECT_EQ(section.Version[1], 2) << c.What;
    EXPECT_EQ(section.Version[2], 0) << c.What;
    EXPECT_EQ(section.Version[3], 17) << c.What;
    EXPECT_EQ(section.Flags, 0) << c.What;
  }
}

TEST(TrivalonSection, RejectsDamagedOrForeignFiles) {
  struct Case {
    const char* What;
    TElfLayout Layout;
  };
  std::vector<Case> cases;
  // Each case starts from the good default layout and changes exactly one thing.
  const auto add = [&cases](const char* what, auto change) {
    TElfLayout s;
    change(s);
    cases.push_back({what, s});
  };
  add("big-endian", [](TElfLayout& s) { s.BigEndian = true; });
  add("record without magic", [](TElfLayout& s) { s.Record[0] = 'X'; });
  add("record of layout 0", [](TElfLayout& s) { s.Record[4] = 0; });
  add("record too short", [](TElfLayout& s) { s.Record.resize(19); });
  // The section name must match exactly; a longer or shorter name is rejected.
  add("longer name", [](TElfLayout& s) { s.Name = ".trivalonx"; });
  add("shorter name", [](TElfLayout& s) { s.Name = ".trivalo"; });
  add("other name", [](TElfLayout& s) { s.Name = ".rodata"; });
  add("no file space", [](TElfLayout& s) { s.Type = 8; });
  add("record past the end", [](TElfLayout& s) { s.RecordOffset = 1u << 20; });
  // An offset close to 2^64 makes offset plus size wrap around, which must not pass the bounds
  // check.
  add("record offset overflowing", [](TElfLayout& s) { s.RecordOffset = ~uint64_t{0} - 4; });
  add("name offset outside the table", [](TElfLayout& s) { s.NameOffsetShift = 1000; });
  add("name table index out of range", [](TElfLayout& s) { s.NamesIndex = 4; });
  add("section headers too small", [](TElfLayout& s) { s.EntrySizeShrink = 1; });
  for (const Case& c : cases) {
    TTrivalonSection section;
    // Set beforehand so the check below shows a failed parse clears the output.
    section.Capabilities = 77;
    EXPECT_FALSE(ParseTrivalonSection(BuildElf(c.Layout), section)) << c.What;
    EXPECT_EQ(section.Capabilities, 0) << c.What;
  }
  TTrivalonSection section;
  EXPECT_FALSE(ParseTrivalonSection("", section));
  EXPECT_FALSE(ParseTrivalonSection("#!/bin/sh\necho hello\n", section));
  EXPECT_FALSE(ParseTrivalonSection(std::string(100, '\xFF'), section));
}

TEST(TrivalonSection, TruncatedAndMutatedFilesNeverReadOutOfBounds) {
  for (const bool is64 : {true, false}) {
    TElfLayout layout;
    layout.Is64 = is64;
    const std::string whole = BuildElf(layout);
    TTrivalonSection section;
    ASSERT_TRUE(ParseTrivalonSection(whole, section));
    // The section headers lie at the very end, so every shorter copy must fail.
    for (std::size_t length = 0; length < whole.size(); ++length) {
      // A copy of exactly that length, so sanitizers see any read beyond it.
      const std::string cut = whole.substr(0, length);
      EXPECT_FALSE(ParseTrivalonSection(cut, section)) << length;
    }
    const std::size_t recordAt = whole.find("TRVN");
    ASSERT_NE(recordAt, std::string::npos);
    for (std::size_t at = 0; at < whole.size(); ++at) {
      for (const char value : {'\x00', '\x7F', '\xFF'}) {
        std::string mutated = whole;
        // Skipped when the byte already holds the value, so every run really changes the file.
        if (mutated[at] == value) {
          continue;
        }
        mutated[at] = value;
        const bool ok = ParseTrivalonSection(mutated, section);
        // Changed magic bytes must fail, while bytes 8 to 15 of the record are version values and
        // must still parse; other positions may go either way.
        if (at >= recordAt && at < recordAt + 4) {
          EXPECT_FALSE(ok) << "magic byte " << at;
        } else if (at >= recordAt + 8 && at < recordAt + 16) {
          EXPECT_TRUE(ok) << "version byte " << at;
        }
      }
    }
  }
}

TEST(FileVersion, VersionText) {
  struct Case {
    uint16_t Parts[4];
    const char* Text;
  } const cases[] = {
      {{5, 2, 0, 17}, "5.2.0.17"},
      {{0, 0, 0, 0}, "0.0.0.0"},
      {{65535, 10, 100, 1000}, "65535.10.100.1000"},
  };
  for (const Case& c : cases) {
    TFileVersion v;
    v.Major = c.Parts[0];
    v.Minor = c.Parts[1];
    v.Release = c.Parts[2];
    v.Build = c.Parts[3];
    EXPECT_EQ(VersionText(v), c.Text);
  }
}

class FileVersionFiles : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string file = folder_.File(name);
    EXPECT_TRUE(WriteFileBytes(file, bytes));
    return file;
  }

  TTempFolder folder_;
};

TEST_F(FileVersionFiles, PluginVersionFlagsAndDate) {
  struct Case {
    uint16_t Flags;
    bool Debug, PreRelease, PrivateBuild, SpecialBuild;
  } const cases[] = {
      {0x0000, false, false, false, false}, {0x0001, true, false, false, false},
      {0x0002, false, true, false, false},  {0x0008, false, false, true, false},
      {0x0020, false, false, false, true},  {0x002B, true, true, true, true},
      {0xFFD4, false, false, false, false},  // only bits 0, 1, 3 and 5 mean something
  };
  for (const Case& c : cases) {
    TElfLayout layout;
    layout.Record = MakeRecord(0x0001, 1, 2, 3, 4, c.Flags);
    const std::string file = Write("plugin.so", BuildElf(layout));

    // 15 June 2023, 10:20:30.250 local time as modification date.
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from 0, so 123 and 5 mean June 2023; tm_isdst −1 lets
    // mktime decide daylight saving.
    tm.tm_year = 123;
    tm.tm_mon = 5;
    tm.tm_mday = 15;
    tm.tm_hour = 10;
    tm.tm_min = 20;
    tm.tm_sec = 30;
    tm.tm_isdst = -1;
    // Access and modification time are both set, the 250 ms given in nanoseconds.
    const timespec times[2] = {{mktime(&tm), 250000000}, {mktime(&tm), 250000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    TFileVersion v;
    ASSERT_TRUE(ReadFileVersion(file, v)) << c.Flags;
    EXPECT_TRUE(v.Valid);
    EXPECT_EQ(VersionText(v), "1.2.3.4");
    EXPECT_EQ(v.Debug, c.Debug) << c.Flags;
    EXPECT_EQ(v.PreRelease, c.PreRelease) << c.Flags;
    EXPECT_EQ(v.PrivateBuild, c.PrivateBuild) << c.Flags;
    EXPECT_EQ(v.SpecialBuild, c.SpecialBuild) << c.Flags;
    EXPECT_NEAR(v.ModificationDate, SystemTimeToDateTime(TestTime(10, 20, 30, 250, 15, 6, 2023)),
                1e-9);
  }
}

TEST_F(FileVersionFiles, FilesWithoutVersionGiveFalse) {
  TElfLayout noSection;
  noSection.Name = ".rodata";
  std::string elf = BuildElf(TElfLayout{});
  mkfifo(folder_.File("pipe").c_str(), 0600);
  std::filesystem::create_directory(folder_.Path() / "folder");
  const std::string files[] = {
      Write("export.sh", "#!/bin/sh\necho \"$1\"\n"),
      Write("empty.so", ""),
      Write("garbage.so", std::string(4096, '\x5A')),
      Write("foreign.so", BuildElf(noSection)),
      Write("truncated.so", elf.substr(0, elf.size() - 1)),
      folder_.File("missing.so"),
      folder_.File("pipe"),  // must neither block nor be read
      folder_.File("folder"),
      "",
  };
  for (const std::string& file : files) {
    TFileVersion v;
    // Preset so the checks below show a failed read resets the whole result.
    v.Valid = true;
    v.Major = 9;
    EXPECT_FALSE(ReadFileVersion(file, v)) << file;
    EXPECT_FALSE(v.Valid) << file;
    EXPECT_EQ(v.Major, 0) << file;
    TTrivalonSection section;
    // The raw section reader must refuse the same files.
    EXPECT_FALSE(ReadTrivalonSection(file, section)) << file;
  }
}

TEST_F(FileVersionFiles, RealBinaryCarriesTheEmbeddedRecord) {
  // A copy is another file, so its section counts, not the build version.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  const std::filesystem::path copy = folder_.Path() / "copy";
  std::filesystem::copy_file(self, copy);

  TTrivalonSection section;
  ASSERT_TRUE(ReadTrivalonSection(copy.string(), section));
  // The values come from the macro at the top of this file.
  EXPECT_EQ(section.Capabilities, 0x000B);
  EXPECT_EQ(section.Version[0], 3);
  EXPECT_EQ(section.Version[1], 1);
  EXPECT_EQ(section.Version[2], 4);
  EXPECT_EQ(section.Version[3], 15);
  EXPECT_EQ(section.Flags, 0x0002);

  TFileVersion v;
  ASSERT_TRUE(ReadFileVersion(copy.string(), v));
  EXPECT_EQ(VersionText(v), "3.1.4.15");
  EXPECT_TRUE(v.PreRelease);
  EXPECT_FALSE(v.Debug);
}

TEST_F(FileVersionFiles, RunningProgramHasItsBuildVersion) {
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  const std::filesystem::path link = folder_.Path() / "link";
  std::filesystem::create_symlink(self, link);
  const std::string expected =
      std::to_string(TRIVALON_VERSION_MAJOR) + "." + std::to_string(TRIVALON_VERSION_MINOR) + "." +
      std::to_string(TRIVALON_VERSION_PATCH) + "." + std::to_string(TRIVALON_VERSION_TWEAK);
  // Unlike the copy, each name that resolves to the running executable yields the build version
  // from build_info, not the embedded 3.1.4.15.
  for (const std::string& name : {self.string(), link.string(), std::string("/proc/self/exe")}) {
    TFileVersion v;
    ASSERT_TRUE(ReadFileVersion(name, v)) << name;
    EXPECT_TRUE(v.Valid);
    EXPECT_EQ(VersionText(v), expected) << name;
    EXPECT_GT(v.ModificationDate, 29221.0) << name;
  }
  EXPECT_EQ(VersionText(ProgramVersion()), expected);
  EXPECT_TRUE(ProgramVersion().Valid);
}
