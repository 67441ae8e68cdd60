/*
 * Tests the serial port list against a machine built inside a temporary folder. The fixture lays
 * out /dev and /sys trees the way sysfs keeps them, a probe callback reports which device paths
 * answer, and a virtual-path callback names the two virtual ports. Each test builds a TSerialList
 * with MakeList, may set overrides, calls Enumerate and then checks the numbered entries, their
 * texts and their device paths. Further tests cover the mapping between device names and COM
 * numbers, reading port numbers back from combo-box texts, and a link that fails on a configured
 * port that is absent.
 */
#include "comm/serial_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "comm/link.h"
#include "comm/serial.h"
#include "common/ini_store.h"
#include "platform/translation.h"
#include "platform/user_prompts.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// A machine of our own: /dev and /sys below a temporary folder.
class SerialListTest : public ::testing::Test {
 protected:
  // The probe lambda captures this and reads present only when it is called, so the set may be
  // filled before or after MakeList but must be ready before Enumerate; the list must not outlive
  // the fixture.
  TSerialList MakeList() {
    TSerialList::TSources sources;
    sources.DevRoot = (temp.Path() / "dev").string();
    sources.SysRoot = (temp.Path() / "sys").string();
    sources.Probe = [this](const std::string& path) { return present.count(path) > 0; };
    // The virtual ports are counted from 1 here: COM12, the second virtual port, maps to
    // /run/vcom2.
    sources.VirtualPath = [](int n) { return "/run/vcom" + std::to_string(n); };
    return TSerialList(sources);
  }

  // Full path of a device entry under the fake /dev; later assertions compare DevicePath against
  // this.
  std::string Dev(const std::string& name) const { return (temp.Path() / "dev" / name).string(); }

  // A tty whose device sits at devices/<devicePath>; Files go into the
  // device folder's ancestors as sysfs keeps them.
  void AddTty(const std::string& name, const std::string& devicePath,
              const std::string& subsystem) {
    const fs::path sys = temp.Path() / "sys";
    const fs::path device = sys / "devices" / devicePath;
    fs::create_directories(device);
    fs::create_directories(sys / "bus" / subsystem);
    // Mirrors sysfs, where a device's subsystem link resolves to a folder under bus named after
    // the subsystem.
    fs::create_symlink(sys / "bus" / subsystem, device / "subsystem");
    fs::create_directories(sys / "class" / "tty" / name);
    // As in sysfs, class/tty/<name>/device points to the device folder, so attribute files can be
    // found by walking up from it.
    fs::create_symlink(device, sys / "class" / "tty" / name / "device");
    fs::create_directories(temp.Path() / "dev");
    // Creates the /dev entry as an empty regular file so the tty also has a node under the fake
    // /dev.
    WriteFileBytes(Dev(name), "");
  }

  void WriteSys(const std::string& relative, const std::string& text) {
    // Attribute files end with a newline as sysfs writes them; the expected descriptions such as
    // "Nano" show that the list drops it.
    WriteFileBytes(temp.Path() / "sys" / "devices" / relative, text + "\n");
  }

  TTempFolder temp;
  std::set<std::string> present;
};

// Port numbers in list order, so a whole listing can be compared in one assertion.
std::vector<int> Numbers(const TSerialList& list) {
  std::vector<int> numbers;
  for (const TPortEntry& p : list.Ports()) {
    numbers.push_back(p.Number);
  }
  return numbers;
}

// Nothing answers the probe and /sys is empty, so only COM11 and COM12 remain; DisplayText is the
// description followed by the name in parentheses.
TEST_F(SerialListTest, MachineWithoutPortsOffersTheTwoVirtualPorts) {
  TSerialList list = MakeList();
  list.Enumerate(0);
  ASSERT_EQ(Numbers(list), (std::vector<int>{11, 12}));
  EXPECT_EQ(list.Ports()[0].Name, "COM11");
  EXPECT_EQ(list.Ports()[0].Description, "Virtual COM-Port 1");
  EXPECT_EQ(list.Ports()[0].DisplayText, "Virtual COM-Port 1 (COM11)");
  EXPECT_EQ(list.Ports()[1].DisplayText, "Virtual COM-Port 2 (COM12)");
  EXPECT_EQ(list.DevicePathOf(12), "/run/vcom2");
}

// The simulated bus stays reachable on a machine with serial ports.
TEST_F(SerialListTest, ProbedStandardPortsAreListedBesideTheVirtualOnes) {
  present = {Dev("ttyS0"), Dev("ttyS2")};
  TSerialList list = MakeList();
  // Both enumeration modes give the same result here, and the second Enumerate on the same list
  // does not add entries twice. ttyS0 and ttyS2 become COM1 and COM3: the COM number is the ttyS
  // index plus one.
  for (int mode : {0, 1}) {
    list.Enumerate(mode);
    ASSERT_EQ(Numbers(list), (std::vector<int>{1, 3, 11, 12})) << mode;
    EXPECT_EQ(list.Ports()[0].DisplayText, "RS-232 (COM1)");
    EXPECT_EQ(list.Ports()[1].DevicePath, Dev("ttyS2"));
    EXPECT_EQ(list.Ports()[3].DisplayText, "Virtual COM-Port 2 (COM12)");
  }
}

TEST_F(SerialListTest, UsbAdaptersAreDescribedFromSysfs) {
  // The tty folder lies below the interface folder 1-2:1.0, while product and manufacturer sit in
  // the USB device folder 1-2 two levels up.
  AddTty("ttyUSB0", "pci0/usb1/1-2/1-2:1.0/ttyUSB0", "usb-serial");
  WriteSys("pci0/usb1/1-2/product", "FT232R USB UART");
  WriteSys("pci0/usb1/1-2/manufacturer", "FTDI");
  AddTty("ttyACM1", "pci0/usb1/1-3/1-3:1.0", "usb");
  WriteSys("pci0/usb1/1-3/product", "Nano");
  // A placeholder UART of the platform bus and a real one on pnp.
  AddTty("ttyS3", "platform/serial8250/tty/ttyS3", "platform");
  AddTty("ttyS0", "pnp0/00:05", "pnp");
  // ttyS1 answers the probe, yet the expected listing has no COM2: once sysfs ttys exist, only
  // those found there are listed. ttyS3 on the platform bus is left out, ttyS0 on pnp becomes
  // COM1, ttyUSB0 becomes 21 and ttyACM1 becomes 41 + 1 = 42.
  present = {Dev("ttyS1")};

  TSerialList list = MakeList();
  list.Enumerate(0);
  ASSERT_EQ(Numbers(list), (std::vector<int>{1, 11, 12, 21, 42}));
  EXPECT_EQ(list.Ports()[0].DisplayText, "RS-232 (COM1)");
  // A USB description joins manufacturer and product with a space; with only a product file, as
  // for ttyACM1, the product alone is used.
  EXPECT_EQ(list.Ports()[3].DisplayText, "FTDI FT232R USB UART (COM21)");
  EXPECT_EQ(list.Ports()[3].DevicePath, Dev("ttyUSB0"));
  EXPECT_EQ(list.Ports()[4].Description, "Nano");
}

TEST_F(SerialListTest, SettingsOverrideWins) {
  AddTty("ttyUSB0", "pci0/usb1/1-2/1-2:1.0/ttyUSB0", "usb-serial");
  fs::create_directories(temp.Path() / "dev" / "serial" / "by-id");
  const std::string byId = Dev("serial/by-id/usb-FTDI-if00");
  fs::create_symlink(Dev("ttyUSB0"), byId);
  const std::string unplugged = Dev("serial/by-id/usb-Prolific-if00");
  TIniStore ini;
  ini.WriteString("PORTS", "COM5", byId);
  ini.WriteString("PORTS", "COM21", unplugged);
  ini.WriteString("PORTS", "COM12", "");
  // Only COMn keys with a non-empty value become overrides: COM5 and COM21 stay, the empty COM12
  // and the key Other are dropped, giving the two below.
  ini.WriteString("PORTS", "Other", "/dev/null");
  const auto overrides = ReadPortOverrides(ini);
  EXPECT_EQ(overrides.size(), 2u);

  TSerialList list = MakeList();
  list.SetOverrides(overrides);
  // The by-id link resolves to ttyUSB0, so COM5 is listed with the override path as its
  // description, while ttyUSB0 does not also appear as COM21 because its number now points
  // elsewhere.
  list.Enumerate(1);
  // COM21 is not ttyUSB0 any more but a device that is not there.
  ASSERT_EQ(Numbers(list), (std::vector<int>{5, 11, 12}));
  EXPECT_EQ(list.DevicePathOf(5), byId);
  EXPECT_EQ(list.Ports()[0].DisplayText, byId + " (COM5)");
  EXPECT_FALSE(list.Contains(21));
  // DevicePathOf still answers for a number that is not listed, returning the override path.
  EXPECT_EQ(list.DevicePathOf(21), unplugged);
}

// The settings keep a port whose adapter is unplugged: the dialog shows it
// as missing, and the link on it fails with the port error.
TEST_F(SerialListTest, ConfiguredPortThatIsMissing) {
  // With no translator the German source texts are used, which the expected strings below depend
  // on.
  SetProgramTranslator(nullptr);
  const std::string unplugged = Dev("serial/by-id/usb-FTDI-if00");
  TSerialList list = MakeList();
  list.SetOverrides({{5, unplugged}});
  list.Enumerate(0);
  ASSERT_FALSE(list.Contains(5));

  // The first item is the no-port choice, which FillItems keeps and appends after.
  QStringList items{QStringLiteral("keine")};
  list.FillItems(items, true);
  // The caller appends the configured but absent port itself so the setting stays selectable;
  // PortNumberOf and IndexOfPort must still read it.
  items.append(TSerialList::MissingPortText(5));
  EXPECT_EQ(items.back(), QStringLiteral("COM5 (nicht vorhanden)"));
  EXPECT_EQ(TSerialList::PortNumberOf(items.back()), 5);
  EXPECT_EQ(TSerialList::IndexOfPort(items, 5), items.size() - 1);

  TScriptedPrompts prompts;
  // The link's serial port asks the list for the device path, so port 5 resolves to the unplugged
  // by-id path and the open fails.
  TLink link(
      [&list] {
        return std::make_unique<TSerial>(4096, [&list](int n) { return list.DevicePathOf(n); });
      },
      prompts);
  link.ConfigureLink({5, 0, 9600, 'N', true, false});
  EXPECT_FALSE(link.OpenLink(0, 0));
  EXPECT_FALSE(link.LinkOpen());
  // A query on the link that never opened fails as well, and the assertions below show only one
  // error prompt and one beep in all.
  EXPECT_FALSE(link.QueryCommand(1, "id"));
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].icon, TPromptIcon::Error);
  EXPECT_TRUE(prompts.asked[0].text.startsWith(QStringLiteral("Schnittstellenfehler!")));
  EXPECT_EQ(prompts.beeps, 1);
}

TEST(SerialListMappingTest, NumbersAndDevicesMapBothWays) {
  const struct {
    const char* Device;
    int Number;
  } cases[] = {{"ttyS0", 1},    {"ttyS9", 10},    {"ttyUSB0", 21}, {"ttyUSB19", 40},
               {"ttyACM0", 41}, {"ttyACM19", 60}, {"ttyS10", 0},   {"ttyUSB20", 0},
               {"ttySAC0", 0},  {"tty0", 0},      {"ttyUSB", 0}};
  // Ranges: ttyS0–9 map to 1–10, ttyUSB0–19 to 21–40 and ttyACM0–19 to 41–60, for example ttyUSB19
  // to 21 + 19 = 40. Indexes beyond these, other prefixes and a missing index give 0.
  for (const auto& c : cases) {
    EXPECT_EQ(PortNumberOfDevice(c.Device), c.Number) << c.Device;
    if (c.Number != 0) {
      EXPECT_EQ(DefaultPortPath(c.Number), std::string("/dev/") + c.Device);
    }
  }
  // DefaultPortPath is the inverse mapping; 15 lies in none of the ranges and 0 means no port, so
  // both give an empty path.
  EXPECT_EQ(DefaultPortPath(15), "");
  EXPECT_EQ(DefaultPortPath(0), "");
}

TEST(SerialListTextTest, PortNumberOfTable) {
  const struct {
    const char* Text;
    int Number;
  } cases[] = {{"COM3", 3},  {"COM12 - Virtual COM-Port 2", 12},
               {"keine", 0}, {"TCP/IP", 0},
               {"", 0},      {"xCOM7 y", 7},
               {"COM", 0},   {"COMx", 0}};
  // COM may stand anywhere in the text, as in xCOM7 y, but it must be followed by digits; COM
  // alone or COMx gives 0.
  for (const auto& c : cases) {
    EXPECT_EQ(TSerialList::PortNumberOf(QString::fromUtf8(c.Text)), c.Number) << c.Text;
  }
}

TEST(SerialListTextTest, IndexOfPortSkipsTheFirstItemAndMatchesWholeNumbers) {
  const QStringList items{
      QStringLiteral("COM1 - keine"), QStringLiteral("COM11 - Virtual COM-Port 1"),
      QStringLiteral("COM12 - Virtual COM-Port 2"), QStringLiteral("COM1 - RS-232")};
  // Item 0 is never matched even though it reads COM1, so port 1 is found at index 3. Numbers
  // match whole, so COM1 does not match COM11 or COM12.
  EXPECT_EQ(TSerialList::IndexOfPort(items, 12), 2);
  EXPECT_EQ(TSerialList::IndexOfPort(items, 1), 3);
  // An absent port gives 0, the first item, while an empty list gives -1.
  EXPECT_EQ(TSerialList::IndexOfPort(items, 4), 0);
  EXPECT_EQ(TSerialList::IndexOfPort({}, 1), -1);
}

TEST_F(SerialListTest, FillItemsWithAndWithoutDescription) {
  present = {Dev("ttyS1")};
  TSerialList list = MakeList();
  list.Enumerate(1);
  QStringList items{QStringLiteral("keine")};
  // With descriptions each item reads "COMn - Description" and is appended after the existing
  // no-port entry; without them only the names are written.
  list.FillItems(items, true);
  EXPECT_EQ(items, (QStringList{QStringLiteral("keine"), QStringLiteral("COM2 - RS-232"),
                                QStringLiteral("COM11 - Virtual COM-Port 1"),
                                QStringLiteral("COM12 - Virtual COM-Port 2")}));
  QStringList names;
  list.FillItems(names, false);
  EXPECT_EQ(names, (QStringList{QStringLiteral("COM2"), QStringLiteral("COM11"),
                                QStringLiteral("COM12")}));
  // Item text to number and back to index gives the same position.
  EXPECT_EQ(TSerialList::IndexOfPort(items, TSerialList::PortNumberOf(items[2])), 2);
}

}  // namespace
