// trivalonctl: the instrument link from a shell, for service technicians,
// scripts, tests and benchmarks. Same link, same port list as the program.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "comm/link.h"
#include "comm/serial.h"
#include "comm/serial_list.h"
#include "comm/traffic_recorder.h"
#include "common/ansi.h"
#include "common/file_version.h"
#include "common/ini_store.h"
#include "common/reply_buffer.h"
#include "devices/device_list_file.h"
#include "devices/device_registration.h"
#include "devices/device_search.h"
#include "devices/identification.h"
#include "platform/snoopy_writer.h"
#include "platform/special_folders.h"
#include "platform/user_prompts.h"
#include "protocols/value_text.h"
#include "settings/folders.h"
#include "settings/installation.h"
#include "settings/program_settings.h"
#include "settings/program_setup.h"
#include "settings/setup_logic.h"
#include "settings/user_ini.h"
#include "tools/acquire_verbs.h"
#include "tools/aux_verbs.h"
#include "tools/backup_verbs.h"
#include "tools/exit_codes.h"
#include "tools/params_verbs.h"
#include "tools/protocol_plot.h"
#include "tools/protocol_verbs.h"
#include "tools/report_verbs.h"

namespace {

// Printed unchanged to standard output by --help; ParseArguments then stops reading and main exits
// with 0.
const char* const kHelp =
    R"help(usage: trivalonctl [OPTION]... VERB [ARGUMENT]...

Talks to the instruments on the serial bus over the program's link.

Verbs:
  ports                 list the serial ports: number, name, description, device
  probe ADDR            ask whether an instrument answers at bus address ADDR
  query ADDR COMMAND    send COMMAND and print the reply; a multi-block reply
                        ("gv", "qc", "kx", "ky") prints one line per block
  send ADDR COMMAND     send COMMAND that has no reply
  search [--thorough] [--list FILE]
                        probe the addresses 0..99; every instrument that
                        answers takes the link's interface settings and is
                        printed: address, serial number, family, firmware.
                        --thorough also tries 9600..57600 baud at each
                        address; --list registers the instruments into the
                        device list FILE (created when missing) and saves it
  verify ADDR SERIAL    check that the instrument at ADDR has serial number
                        SERIAL
  params read ADDR FILE [--slots LIST]
                        read the common settings and the programs (all, or
                        LIST such as 0,3,5-7) of the instrument at ADDR and
                        save them into the parameter FILE as the parameter
                        editor does (an existing FILE is merged into and
                        loses its signature)
  params write ADDR FILE [--slots LIST] [--ignore-signature] [--lenient]
                        [--dry-run]
                        write the parameter FILE to the instrument at ADDR:
                        its common groups (never the address) and its
                        programs (or those of LIST), without calibrating.
                        Refused before anything is sent when FILE has
                        findings (--lenient: written anyway), an invalid
                        signature (--ignore-signature: written anyway) or
                        is for the other instrument family
  params write FILE --all-active [--list LISTFILE] [--ignore-signature]
                        [--lenient] [--dry-run]
                        write the common settings of FILE (no programs, no
                        active program) to every active instrument of the
                        device list (LISTFILE, else the program's), each
                        first verified by its serial number
                        --dry-run prints for each instrument the step count
                        and the commands that would be sent, and sends none
                        of them (it still asks for the identification and,
                        when FILE names no active program, for that)
  params diff A B [--slots LIST]
                        compare two parameter sets, each a FILE or @ADDR
                        (read from the instrument as by params read), and
                        print the keys that differ under their section:
                        key, value of A, value of B (tab-separated);
                        passwords only as "(verschieden)"
  backup ADDR FILE [--help-texts|--no-help-texts] [--named-only|--all-programs]
                        save every setting of the instrument at ADDR into the
                        signed backup FILE, as "Download (Backup) ..." does;
                        the log goes to standard output, the progress to
                        standard error (on a terminal). Help texts and
                        unnamed programs as the program settings say, unless
                        given. Ctrl-C stops as "Abbrechen": the file then
                        holds what was read, signed
  backup --all-active DIR [--list FILE] [--help-texts|...] [--named-only|...]
                        back up every active instrument of the device list
                        (FILE, else the program's), each first verified by
                        its serial number, into a new folder
                        DIR/YYYY-MM-DD_hhmmss ("-2", "-3" ... when taken):
                        one file each under its proposed name, and
                        "backup.log". Prints a line per instrument: address,
                        serial number, file, result
  restore ADDR FILE [--yes] [--profibus] [--verify]
                        write the backup FILE into the instrument at ADDR, as
                        "Upload (Restore) ..." does. FILE is checked whole
                        first; refused when it has defects, an invalid
                        signature or is for the other family. Asks as the
                        security level says: 0 refuses, 1 asks for the
                        master password, 2 asks y/N (--yes answers yes), 3
                        asks nothing; without a terminal only --yes answers.
                        The PROFIBUS settings ("ps") only with --profibus.
                        --verify then reads the instrument back and lists
                        each restored key it holds otherwise (key, file,
                        instrument; passwords as "(verschieden)")
  protocol read ADDR [--data DIR] [--list FILE] [--uncompressed] [--wait S]
                        wait (up to S seconds, default 30) until the
                        instrument at ADDR reports a finished measurement,
                        then read it into a new protocol file below the data
                        folder (DIR, else the program settings') exactly as
                        measurement operation writes and seals it, and print
                        the file's path. Station settings and running
                        numbers come from the device list (FILE, else the
                        program's) and go back into it; an instrument not
                        in the list gets the station defaults.
                        --uncompressed reads the curve as "gv"
  protocol check FILE...
                        check protocol files: a line per file with its path,
                        checksum state and curve state
  protocol dump FILE [--csv] [--decimal ,]
                        show what the protocol FILE holds: the BASIC fields,
                        windows and results, numeric and switch values, the
                        states and the number of curve points. --csv prints
                        the curve instead: a header "X [unit];Y [unit]",
                        then a line per point, each number in the fewest
                        digits that read back exactly; --decimal , writes
                        decimal commas
  protocol plot FILE... --png OUT [--svg OUT] [--size WxH] [--zoom 0|1|2]
                        [--envelope]
                        draw the curves of the protocol FILEs as the browser
                        does (several FILEs as a bundle, each in the colour
                        of its result; the last also with its windows,
                        switching edges and plug-in drawings) into the PNG
                        OUT and, with --svg, an SVG file. --size: pixels
                        (default 800x500); --zoom: 0 the last FILE's
                        instrument zoom (default), 1 all curves, 2 curves
                        and windows; --envelope: the band between the
                        lowest and highest curve in light grey. Needs no
                        display. A FILE with problems is named on standard
                        error; one that cannot be read is left out
  report params FILE --pdf OUT [--named] [--help-texts]
                        print the parameter or backup FILE as the parameter
                        report ("Geräteparameter drucken ...") into the PDF
                        OUT on A4: all programs of FILE (--named: only
                        those with a name), help texts with --help-texts.
                        Prints OUT, the page count and the signature state
                        (valid, invalid, none); any signature state prints.
                        Needs no display
  report protocol FILE... --pdf OUT [--kind page|list|family] [--zoom 0|1|2]
                  [--color 0|1|2] [--paper NAME]
                        print the protocol FILEs into the PDF OUT: a page
                        per protocol (default), the list ("Übersicht", 47
                        lines a page) or the curve family ("Kurvenschar").
                        --zoom: 0 the instrument's zoom (default), 1 all
                        curves, 2 curves and windows; --color: 0 black,
                        1 the settings' colours, 2 grey tones (default);
                        --paper: A4 (default), Letter, A3 or A5. A FILE that
                        cannot be read is named on standard error and
                        printed as such; the rest prints. Needs no display
  acquire [--list FILE] [--data DIR] [--seconds N]
                        measurement operation without a window, as
                        "Messbetrieb starten" runs it: every active
                        instrument of the device list (FILE, else the
                        program's) that answers as listed takes part (one
                        that does not is left out with a notice); each part
                        is read into a protocol file below the data folder
                        (DIR, else the program settings'), the actions of the
                        settings run (print actions are skipped with a
                        notice), groups are released together. Prints a line
                        per protocol (address, program, result, error code,
                        "Sample result." and the file); messages go to
                        standard error. Ends after N seconds, or on Ctrl-C or
                        SIGTERM, in order ("sr 0"); the device list gets the
                        run's counters and statistics, "user.ini" stays as
                        it is. With the auxiliary channel on in the settings
                        ("Remote"), a host may pause ("SM 2"), continue
                        ("SM 1") and end ("SM 0", "SM -1") the run over it
                        and gets the spontaneous messages
  aux HOST:PORT COMMAND... [--listen N]
                        send each COMMAND (such as GM or "SM 1") to the
                        program's auxiliary channel over TCP, ended by CR LF,
                        and print each reply (":1") and each spontaneous
                        message ("@6 Sampling active.") on a line of its
                        own; --listen then prints the messages for N more
                        seconds (less when the program closes the
                        connection). HOST:PORT such as 127.0.0.1:6148, an
                        IPv6 address as [::1]:6148. Needs no instrument
                        link; the options below do not apply

Options (before the verb; without them the user's program settings apply):
  --port N|PATH         port number of the port list, or a device path such
                        as a pseudo-terminal
  --baud RATE           9600, 19200, 38400 or 57600
  --parity P            N, E or O
  --connection C        0 RS-232, 1 RS-485 two-wire, 2 RS-485 four-wire
  --no-blockcheck       the instruments send no block check character
  --retries N           further attempts after a failed transfer (default 0)
  --spy FILE            record the traffic into FILE (".spy" format)
  --settings FILE       the program settings file to read instead of the
                        user's "Trivalon.ini" ("user.ini" beside it)
  --help                show this text

Addresses are bus addresses 0..99. Commands are sent as given (Windows-1252
on the wire); replies are printed as UTF-8.

Exit status: 0 when the transfer succeeded; else the link result code,
with its text on standard error:
  2 WARNING: NO CLEANUP (EOT/STX MISSING)   6 ERROR: NO ANSWER (STX MISSING)
  3 WARNING: COMMAND NOT ACCEPTED          7 ERROR: NO RESPONSE (ACK MISSING)
  4 ERROR: BAD BLOCKCHECK                  8 ERROR: STACKED COMMAND
  5 ERROR: TIME OUT (ETX MISSING)        13 ERROR: REPLY TOO LONG
probe: 0 when any byte answered, 7 when none did. search: 0 when an
instrument was found, 7 when none was, 12 when the list file cannot be
written. verify: 0 when SERIAL answers, 7 when nothing answers, 11 when
another instrument answers. 9: the port cannot be opened. 10: wrong
arguments.
params: 0 done; 7 no instrument answers (or no active one in the list);
11 an instrument answers with another serial number than the list's;
12 the device list cannot be read; 14 FILE refused (unreadable, no
parameter section, nothing to write, findings); 15 invalid signature;
16 FILE is for the other instrument family; 17 a read or write sequence
failed or the instrument refused commands (listed on standard error);
18 FILE cannot be written. params diff: 0 the same, 1 different.
backup, restore: 0 done without error or warning (a backup also verifies
its file); 7 no instrument answers (--all-active: none active in the
list); 11 (--all-active) an instrument answers with another serial number;
12 the device list cannot be read; 14 FILE refused (unreadable, defects,
no COMMON or program section); 15 invalid signature; 16 FILE is for the
other instrument family; 18 FILE or the folder cannot be written;
19 failed part way (a link error, the line lost); 20 warnings (commands
refused), or --verify found keys read back otherwise; 21 cancelled
(Ctrl-C); 22 not confirmed (security level 0, the answer no, the master
password wrong, or no terminal to ask and no --yes).
--all-active ends with the worst status of its instruments.
protocol read: 0 written and sealed; 7 no instrument answers; 9 the port
cannot be opened; 11 another instrument answers than the list's at ADDR;
12 the device list cannot be read or written; 17 the result cannot be
read; 18 the protocol cannot be written; 20 written, but incomplete (error
code on standard error); 23 no measurement became pending within S.
protocol check: 0 every file is sealed and whole; else the worst of:
13 no checksum (no SECURITY section); 14 curve incomplete or damaged;
15 changed since it was sealed; 16 unreadable or not a protocol.
protocol dump: 0 shown; 16 unreadable or not a protocol.
protocol plot: 0 drawn and written; else what protocol check gives the
worst FILE (13..16; 16: that FILE is left out, the rest drawn); 24 OUT
cannot be written.
acquire: 0 ended in order; 7 no instrument took part; 9 the port cannot
be opened; 10 no data folder; 12 the device list cannot be read; 17 the
disk filled up or the data folder cannot be used.
report params: 0 written (whatever the signature); 14 FILE cannot be
read; 18 OUT cannot be written.
report protocol: 18 OUT cannot be written; else what protocol check gives
the worst FILE (0 when all are sound).
aux: 0 every command answered; 7 a command unanswered within 2 s (the
rest are not sent); 9 no connection, or the program closed it before a
reply.
)help";

// Prompts go to standard error; nobody is there to answer them.
class TStderrPrompts : public IUserPrompts {
 public:
  // Every message becomes one line on standard error, whatever its icon or buttons, and
  // simplified() folds its line breaks and runs of spaces into single spaces. The answer is always
  // Ok, since nobody can pick another button.
  TPromptResult MessageBox(const QString&, const QString& text, TPromptIcon,
                           TPromptButtons) override {
    std::fprintf(stderr, "trivalonctl: %s\n", text.simplified().toUtf8().constData());
    return TPromptResult::Ok;
  }
  // Sounds mean nothing without a window, so both calls do nothing.
  void Beep(TBeep) override {}
  void PlaySound(const QString&) override {}
};

// The options given before the verb. An optional field left empty keeps the value that ReadSetup
// takes from the program settings.
struct TOptions {
  // Port holds a number from the port list, and PortPath holds a device path given to --port
  // instead of a number.
  std::optional<int> Port;
  std::string PortPath;
  std::optional<int> Baud;
  std::optional<char> Parity;
  std::optional<int> Connection;
  bool NoBlockcheck = false;
  // RetriesGiven tells an explicit "--retries 0" apart from the default 0; Backup needs this
  // because it defaults to two retries.
  int Retries = 0;
  bool RetriesGiven = false;
  std::string Spy;
  std::string Settings;
  // The verb and every word after it, the verb's own options included, still unparsed.
  std::vector<std::string> Verb;
};

// Parses the whole string as decimal: "12" passes, "12a" and "" fail, and a value outside
// low..high fails, e.g. "-3" with 0..99. A number too large for long comes back clamped by strtol
// and then fails the range test. On failure value is left untouched.
bool ParseInt(const char* text, int low, int high, int& value) {
  char* end = nullptr;
  const long parsed = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || parsed < low || parsed > high) {
    return false;
  }
  value = static_cast<int>(parsed);
  return true;
}

// Prints the problem and a pointer to --help on standard error and returns the usage exit status,
// which each caller passes straight on.
int Usage(const std::string& problem) {
  std::fprintf(stderr, "trivalonctl: %s\nTry 'trivalonctl --help'.\n", problem.c_str());
  return kExitUsage;
}

// 0 to go on, else the exit status.
int ParseArguments(int argc, char** argv, TOptions& options) {
  // Options are read only before the verb: the first word that does not start with "--" ends them,
  // and it and every later word go into Verb unparsed. --help returns -1, which main turns into
  // exit status 0.
  int i = 1;
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
    const std::string option = argv[i];
    if (option == "--help") {
      std::fputs(kHelp, stdout);
      return -1;
    }
    // The only option without a value. Every other option takes the next word as its value,
    // whatever that word looks like.
    if (option == "--no-blockcheck") {
      options.NoBlockcheck = true;
      continue;
    }
    if (i + 1 >= argc) {
      return Usage(option + " needs a value");
    }
    const char* value = argv[++i];
    int number = 0;
    // A whole number from 1 to 9999 is a number in the port list; anything else, such as
    // "/dev/pts/3" or "0", is kept as a device path.
    if (option == "--port") {
      if (ParseInt(value, 1, 9999, number)) {
        options.Port = number;
      } else {
        options.PortPath = value;
      }
    } else if (option == "--baud") {
      // The wide range first turns text into a failure, and the second test keeps only the four
      // rates the help names, so "115200" fails there.
      if (!ParseInt(value, 0, 1000000, number) ||
          (number != 9600 && number != 19200 && number != 38400 && number != 57600)) {
        return Usage("baud rate must be 9600, 19200, 38400 or 57600");
      }
      options.Baud = number;
    } else if (option == "--parity") {
      const std::string p = value;
      if (p != "N" && p != "E" && p != "O" && p != "n" && p != "e" && p != "o") {
        return Usage("parity must be N, E or O");
      }
      // Lower case is accepted and stored upper case, which is the form InterfaceOf compares
      // against ('e' becomes 'E').
      options.Parity = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
    } else if (option == "--connection") {
      if (!ParseInt(value, 0, 2, number)) {
        return Usage("connection must be 0, 1 or 2");
      }
      options.Connection = number;
    } else if (option == "--retries") {
      if (!ParseInt(value, 0, 100, number)) {
        return Usage("retries must be a number from 0 to 100");
      }
      options.Retries = number;
      options.RetriesGiven = true;
    } else if (option == "--spy") {
      options.Spy = value;
    } else if (option == "--settings") {
      options.Settings = value;
    } else {
      return Usage("unknown option " + option);
    }
  }
  for (; i < argc; ++i) {
    options.Verb.emplace_back(argv[i]);
  }
  // Options alone are a usage error, even when they are valid.
  if (options.Verb.empty()) {
    return Usage("no verb given");
  }
  return 0;
}

// The folder of the file returned here is where ReadSetup also looks for "user.ini" and the
// default device list.
std::string SettingsFile(const TOptions& options) {
  // Where the program keeps "Trivalon.ini" unless it runs portable.
  return options.Settings.empty() ? DefaultSettingsFile(TXdgSpecialFolders()) : options.Settings;
}

// Everything the verbs need from the settings, resolved once by ReadSetup. The link verbs use
// Config, and the other verbs take the field groups below.
struct TLinkSetup {
  TLinkConfig Config;
  // Omit goes to the link's user settings, and Overrides goes to every port list that Run and
  // ListPorts enumerate.
  std::string Omit;
  std::map<int, std::string> Overrides;
  bool HelpTexts = false;
  std::string DeviceList;  // UTF-8
  // What backup and restore need besides.
  bool Noname = true;
  bool AbortOnError = false;
  int SecurityLevel = 2;
  std::string MasterPassword;
  std::string ApplicationFolder;  // where "backup.log" goes
  // What protocol read writes with.
  std::string DataFolder;    // UTF-8
  std::string PluginFolder;  // UTF-8, trailing '/'
  std::string UserName;      // Windows-1252
  bool ReadOnly = false;
  int Fallback = -1;
  // What the reports take: user, mark, interface, number format.
  TProgramSettings Settings;
  TManualOptions Manual;
  // What acquire runs with, as the program's measurement window would.
  TSampleSettings Sample;
  TChannelSettings Channel;
};

// The program's settings as the program applies them; the options override.
// "user.ini" beside the settings file is only read.
TLinkSetup ReadSetup(const TOptions& options) {
  // Builds the context for TProgramSetup from the settings file and the user.ini beside it, then
  // loads the settings. It copies what each verb needs into a TLinkSetup, and only at the end lets
  // the command-line options override the link configuration.
  TProgramSetup::TContext context;
  context.Folders.SettingsFile = SettingsFile(options);
  // The installation's master password lies beside the programs.
  context.DefaultMasterPassword =
      ReadDefaultMasterPassword(QCoreApplication::applicationDirPath().toStdString() + "/");
  std::string deviceList;
  std::string folder;
  if (!context.Folders.SettingsFile.empty()) {
    // "/home/u/Trivalon.ini" gives folder "/home/u/". A path with no '/' makes find_last_of return
    // npos, and npos + 1 wraps to 0, so folder is empty and "user.ini" is opened relative to the
    // working directory.
    const std::size_t slash = context.Folders.SettingsFile.find_last_of('/');
    folder = context.Folders.SettingsFile.substr(0, slash + 1);
    TIniStore user;
    // The reads below pass defaults for keys this store does not hold: "devices.inf" beside the
    // settings file, and an empty data folder.
    user.LoadFromFile(folder + "user.ini");
    context.Manual = ReadManualOptions(user);
    // Where the program keeps its device list, as "user.ini" names it.
    deviceList =
        AnsiToUtf8(user.ReadString("General", "DeviceList", Utf8ToAnsi(folder + "devices.inf")));
    // The data folder the program last had in effect.
    context.Folders.DataFolder = AnsiToUtf8(user.ReadString("Directories", "Datafiles", ""));
  }
  const std::string programFolder = QCoreApplication::applicationDirPath().toStdString() + "/";
  // With no settings file, or an empty "Datafiles" entry, the default data folder below the
  // program's folder is used.
  if (context.Folders.DataFolder.empty()) {
    // As the program resolves it when nothing is configured.
    context.Folders.DataFolder =
        ResolveFolders(programFolder + "Trivalon", TXdgSpecialFolders()).DataFolder;
  }
  // Copied now because context is moved into TProgramSetup below, and its strings are not to be
  // relied on after the move.
  const std::string dataDefault = context.Folders.DataFolder;
  // The plug-in default is resolved the same way as the data folder, but without reading user.ini.
  const std::string pluginDefault =
      ResolveFolders(QCoreApplication::applicationDirPath().toStdString() + "/Trivalon",
                     TXdgSpecialFolders())
          .PluginFolder;
  TProgramSetup program(std::move(context));
  // Without a settings file the setup keeps its built-in defaults instead of loading.
  if (!program.FileName().empty()) {
    program.Load();
  }
  // Reports and plots write values as the program shows them.
  SetDisplayFormat(DisplayFormatFrom(program.Settings()));
  // Link settings come first, then the backup, protocol, report and acquire fields; the options at
  // the end override only the link part.
  TLinkSetup setup;
  setup.Config = program.LinkConfig();
  // A batch of one command never aborts early.
  setup.Config.AbortOnError = false;
  setup.Omit = program.Manual().Omit;
  setup.Overrides = program.PortOverrides();
  setup.HelpTexts = program.Settings().HelpTexts;
  setup.DeviceList = deviceList;
  setup.Noname = program.Settings().Noname;
  setup.AbortOnError = program.Settings().Fail;
  setup.SecurityLevel = program.Settings().User.SecurityLevel;
  setup.MasterPassword = program.MasterPassword();
  setup.ApplicationFolder = folder;
  // A data directory set in the program settings wins over dataDefault. Its text is converted from
  // Windows-1252 and resolved together with the program's folder; the plug-in directory is handled
  // the same way below.
  const std::string& dataDirectory = program.Settings().DataDirectory;
  setup.DataFolder = dataDirectory.empty()
                         ? dataDefault
                         : ResolveFolderPath(AnsiToUtf8(dataDirectory), programFolder);
  const std::string& pluginDirectory = program.Settings().PluginDirectory;
  setup.PluginFolder = pluginDirectory.empty()
                           ? pluginDefault
                           : ResolveFolderPath(AnsiToUtf8(pluginDirectory), programFolder);
  setup.UserName = program.Settings().User.UserName;
  setup.ReadOnly = program.Settings().ReadOnly;
  setup.Fallback = program.Manual().Fallback;
  setup.Settings = program.Settings();
  setup.Manual = program.Manual();
  // "user.ini" stays as it is: no learned timings.
  setup.Sample = SampleSettingsOf(program, nullptr);
  // Acquire gets the same resolved folders that "protocol read" uses, so both verbs write below
  // one data folder.
  setup.Sample.PluginFolder = setup.PluginFolder;
  setup.Sample.Loop.Protocol.DataFolder = setup.DataFolder;
  setup.Channel = program.ChannelConfig();

  // A --port number wins. A device path alone sets port 1, so the link counts as configured, and
  // the resolver in Run then returns the path for any number.
  if (options.Port) {
    setup.Config.Port = *options.Port;
  } else if (!options.PortPath.empty()) {
    setup.Config.Port = 1;
  }
  if (options.Baud) {
    setup.Config.Baud = *options.Baud;
  }
  if (options.Parity) {
    setup.Config.Parity = *options.Parity;
  }
  if (options.Connection) {
    setup.Config.Connection = *options.Connection;
  }
  // This option can only switch the block check off; without it the configured setting stays.
  if (options.NoBlockcheck) {
    setup.Config.Blockcheck = false;
  }
  return setup;
}

// Prints the ports tab-separated (number, name, description, device path) with the settings'
// overrides applied; it needs no link and always returns 0.
int ListPorts(const TLinkSetup& setup) {
  TSerialList list;
  list.SetOverrides(setup.Overrides);
  list.Enumerate(0);
  for (const TPortEntry& port : list.Ports()) {
    std::printf("%d\t%s\t%s\t%s\n", port.Number, port.Name.c_str(), port.DisplayText.c_str(),
                port.DevicePath.c_str());
  }
  return 0;
}

// Prints the text of any link error on standard error. Every result is returned unchanged except
// kLinkReplyTooLong, which becomes kExitReplyTooLong.
int Finish(const TLink& link) {
  const int result = link.LastLinkResult();
  if (result != kLinkNoError) {
    std::fprintf(stderr, "%s\n", LinkResultText(result).toUtf8().constData());
  }
  return result == kLinkReplyTooLong ? kExitReplyTooLong : result;
}

// Runs the query and prints its reply, one line per block, only once the
// whole transfer succeeded: a curve that breaks off halfway must not look
// like a shorter curve to whoever reads standard output.
int Query(TLink& link, int address, const std::string& command) {
  std::vector<std::string> lines;
  // Each block is converted to UTF-8 and held back. ReceiveNextBlock returns 1 for as long as
  // another block arrives.
  if (link.QueryCommand(address, command)) {
    lines.push_back(AnsiToUtf8(ReplyText()));
    while (link.ReceiveNextBlock() == 1) {
      lines.push_back(AnsiToUtf8(ReplyText()));
    }
  }
  // Finish reads the link's last result, so an error in any block keeps back every line, including
  // the lines already received.
  const int status = Finish(link);
  if (status == kLinkNoError) {
    for (const std::string& line : lines) {
      std::printf("%s\n", line.c_str());
    }
  }
  return status;
}

struct TSearchOptions {
  bool Thorough = false;
  std::string List;  // UTF-8 path; empty: no list file
};

// Index 0 is "search". "--list" needs a following word, so "search --list" or any other word is a
// usage error; the status from Usage is returned for Run to pass on.
int ParseSearchOptions(const std::vector<std::string>& verb, TSearchOptions& search) {
  for (std::size_t i = 1; i < verb.size(); ++i) {
    if (verb[i] == "--thorough") {
      search.Thorough = true;
    } else if (verb[i] == "--list" && i + 1 < verb.size()) {
      search.List = verb[++i];
    } else {
      return Usage("search takes --thorough and --list FILE");
    }
  }
  return 0;
}

// Nobody watches a window here; the wait for the instrument's switch is real.
class TToolSearchHost : public IDeviceSearchHost {
 public:
  // There is no event loop or progress display here; only Wait acts, blocking the thread for the
  // whole time.
  void ProcessEvents() override {}
  void SetProgress(int) override {}
  void Wait(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

int Search(TLink& link, const TSearchOptions& search, int port) {
  TDeviceVector rows;
  // With --list, the listed entries are loaded first so the search works on them and saves them
  // back. Without it the search starts empty and nothing is saved.
  if (!search.List.empty()) {
    for (TDeviceEntry& entry : LoadDeviceList(search.List).Entries) {
      rows.Add(std::make_unique<TDeviceEntry>(std::move(entry)));
    }
  }
  TDeviceSearch run(link, rows);
  TToolSearchHost host;
  // A search that cannot run counts as a port error. The extra hint appears only when no port is
  // configured at all.
  if (!run.Run(search.Thorough, false, host)) {
    if (port <= 0) {
      std::fprintf(stderr, "trivalonctl: no port configured\n");
    }
    return kExitPortError;
  }
  // Only entries marked online are printed: address, serial number, family and firmware version,
  // tab-separated. Listed entries that stayed silent are still saved.
  for (const TDeviceEntry* entry : rows.Entries()) {
    if (entry->Online) {
      std::printf("%d\t%s\t%s\t%d\n", entry->Address, AnsiToUtf8(entry->SerialNumber).c_str(),
                  FamilyName(*entry).toUtf8().constData(), entry->FirmwareVersion);
    }
  }
  if (!search.List.empty()) {
    TDeviceListWarnings warnings;
    // A list that cannot be written ends with kExitListFile, even when instruments were found.
    const TDeviceListSave saved = SaveDeviceList(rows.Entries(), search.List, true, warnings);
    if (!saved.Written) {
      std::fprintf(stderr, "trivalonctl: %s\n", saved.Warning.simplified().toUtf8().constData());
      return kExitListFile;
    }
  }
  return run.Found() > 0 ? 0 : kExitNoInstrument;
}

// Prints the identification as received, then compares its serial number with SERIAL; Run has
// already converted SERIAL to Windows-1252, so both sides are in that encoding. An empty reply
// gives kExitNoInstrument, and a different serial number gives kExitWrongInstrument after the
// identification has been printed.
int Verify(TLink& link, int address, const std::string& serial) {
  const std::string text = QueryIdentification(link, address);
  if (text.empty()) {
    std::fprintf(stderr, "no instrument answered at address %d\n", address);
    return kExitNoInstrument;
  }
  std::printf("%s\n", AnsiToUtf8(text).c_str());
  const TIdentification identification = ParseIdentification(text);
  if (identification.SerialNumber != serial) {
    std::fprintf(stderr, "address %d answers with serial number \"%s\", not \"%s\"\n", address,
                 AnsiToUtf8(identification.SerialNumber).c_str(), AnsiToUtf8(serial).c_str());
    return kExitWrongInstrument;
  }
  return 0;
}

// Connection 0 gives interface 0, and 1 or 2 both give 1. Parity 'E' gives 1, 'O' gives 2 and
// anything else 0. The rate is kept as decimal text, e.g. 19200 becomes "19200".
TInterfaceSettings InterfaceOf(const TLinkConfig& config) {
  TInterfaceSettings settings;
  settings.Interface = config.Connection > 0 ? 1 : 0;
  settings.Baud = std::to_string(config.Baud);
  settings.Parity = config.Parity == 'E' ? 1 : config.Parity == 'O' ? 2 : 0;
  return settings;
}

// Runs the params verbs with a link that opens on first demand. The lambda opens the link once,
// later calls return true without reopening, and the link is closed afterwards only if it was
// opened. Run configures the link to abort on error before calling this.
int Params(TLink& link, IUserPrompts& prompts, const TLinkSetup& setup, const TOptions& options,
           const TParamsArguments& params) {
  bool opened = false;
  int port = setup.Config.Port;
  // The plain option value, 0 by default, unlike Backup's default of two retries.
  int retries = options.Retries;
  TParamsContext context{link,
                         prompts,
                         [&] {
                           if (!opened && !link.OpenLink(retries, 1)) {
                             if (port <= 0) {
                               std::fprintf(stderr, "trivalonctl: no port configured\n");
                             }
                             return false;
                           }
                           opened = true;
                           return true;
                         },
                         {},
                         setup.DeviceList,
                         std::cout,
                         std::cerr};
  // Help texts come from the settings. The interface comes from the link configuration after the
  // command-line overrides, so "--baud 38400" is passed on as "38400".
  context.Transfer.HelpTexts = setup.HelpTexts;
  context.Transfer.Interface = InterfaceOf(setup.Config);
  const int status = RunParams(params, context);
  std::cout.flush();
  if (opened) {
    link.CloseLink();
  }
  return status;
}

// Gives the position of a rate among 9600, 19200, 38400 and 57600: 38400 gives 2. Any other number
// gives 0, as 9600 does.
int BaudIndex(int baud) {
  switch (baud) {
    case 19200:
      return 1;
    case 38400:
      return 2;
    case 57600:
      return 3;
    default:
      return 0;
  }
}

// "protocol check" and "dump" need no port; "read" gets the link.
int Protocol(TLink* link, const TLinkSetup& setup, const TOptions& options,
             const TProtocolArguments& arguments) {
  // Uses the same on-demand opening as Params. Run passes a null link for check and dump, which
  // need no port.
  bool opened = false;
  TProtocolVerbsContext context;
  context.Link = link;
  context.OpenLink = [&] {
    if (!opened && !link->OpenLink(options.Retries, 1)) {
      if (setup.Config.Port <= 0) {
        std::fprintf(stderr, "trivalonctl: no port configured\n");
      }
      return false;
    }
    opened = true;
    return true;
  };
  context.DataFolder = setup.DataFolder;
  context.DeviceList = setup.DeviceList;
  context.UserName = setup.UserName;
  context.ReadOnly = setup.ReadOnly;
  context.GenerationFallback = setup.Fallback;
  // Taken from the rate actually in effect, so --baud counts here.
  context.BaudIndex = BaudIndex(setup.Config.Baud);
  context.Out = &std::cout;
  context.Err = &std::cerr;
  const int status = RunProtocol(arguments, context);
  std::cout.flush();
  if (opened) {
    link->CloseLink();
  }
  return status;
}

// Written only by OnInterrupt and read by the backup's cancel test. volatile sig_atomic_t is the
// type a signal handler may write to.
volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) {
  interrupted = 1;
}

// The first Ctrl-C is the window's "Abbrechen": the run ends in order
// ("sp", "em 1", the signature). A second one ends the program at once.
// Without SA_RESTART a question waiting for input gives up.
void CatchInterrupt() {
  // SA_RESETHAND puts back the default action once the handler has run, so the second SIGINT ends
  // the process. Without SA_RESTART, a read blocked inside a question returns with EINTR instead
  // of resuming.
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

// Runs backup or restore, using the console terminal for questions and progress, the interrupted
// flag as the cancel test, and the same on-demand link opening as Params.
int Backup(TLink& link, const TLinkSetup& setup, const TOptions& options,
           const TBackupArguments& arguments) {
  bool opened = false;
  const int port = setup.Config.Port;
  // As the window: two retries unless told otherwise.
  const int retries = options.RetriesGiven ? options.Retries : 2;
  // Declared before context, which keeps a reference to it, so the terminal outlives the run.
  const std::unique_ptr<IBackupTerminal> terminal = MakeConsoleTerminal();
  TBackupContext context{link,
                         [&] {
                           if (!opened && !link.OpenLink(retries, 1)) {
                             if (port <= 0) {
                               std::fprintf(stderr, "trivalonctl: no port configured\n");
                             }
                             return false;
                           }
                           opened = true;
                           return true;
                         },
                         *terminal,
                         [] { return interrupted != 0; },
                         {},
                         setup.SecurityLevel,
                         setup.MasterPassword,
                         setup.DeviceList,
                         {},
                         std::cout,
                         std::cerr};
  // The job defaults come from the program settings. AbortOnError here is the settings' Fail
  // switch, separate from the link configuration's AbortOnError.
  context.Job.Noname = setup.Noname;
  context.Job.HelpTexts = setup.HelpTexts;
  context.Job.AbortOnError = setup.AbortOnError;
  context.Job.LogFolder = setup.ApplicationFolder;
  // Installed right before the run, so a Ctrl-C during setup still ends the program at once.
  CatchInterrupt();
  const int status = RunBackup(arguments, context);
  std::cout.flush();
  if (opened) {
    link.CloseLink();
  }
  return status;
}

// Written by OnEnd for SIGINT and SIGTERM, and polled through acquire's Interrupted test.
volatile std::sig_atomic_t ended = 0;

void OnEnd(int) {
  ended = 1;
}

// Measurement operation ends in order on Ctrl-C and SIGTERM.
void CatchEnd() {
  struct sigaction action = {};
  action.sa_handler = OnEnd;
  // Without SA_RESETHAND the handler stays installed, so a repeated Ctrl-C or SIGTERM only sets
  // the flag again, and the run still ends in order.
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// Runs measurement operation. Unlike the other link verbs, it gets no opening lambda here, only a
// port check, and the link setup comes from the acquire settings.
int Acquire(TLink& link, IUserPrompts& prompts, const TLinkSetup& setup, const TOptions& options,
            const TAcquireArguments& arguments, const std::function<std::string(int)>& ports) {
  TAcquireContext context;
  context.Link = &link;
  context.Prompts = &prompts;
  context.CheckPort = [&] {
    // Tests only that the port opens (second argument 0 here, 1 elsewhere) and closes it again at
    // once.
    if (!link.OpenLink(options.Retries, 0)) {
      if (setup.Config.Port <= 0) {
        std::fprintf(stderr, "trivalonctl: no port configured\n");
      }
      return false;
    }
    link.CloseLink();
    return true;
  };
  context.Settings = setup.Sample;
  // The rate actually used, which an option may have changed.
  context.Settings.Loop.Protocol.BaudIndex = BaudIndex(setup.Config.Baud);
  context.DeviceList = setup.DeviceList;
  context.Interrupted = [] { return ended != 0; };
  context.Out = &std::cout;
  context.Err = &std::cerr;
  context.Channel = setup.Channel;
  // Which hosts may use the auxiliary channel comes from the manual options. ChannelPorts turns a
  // port number into a device path through the enumerated port list.
  context.ChannelAccess = {setup.Manual.Listen, setup.Manual.AuxClients};
  context.ChannelPorts = ports;
  CatchEnd();
  return RunAcquire(arguments, context);
}

// Needs neither settings nor a serial link: it parses the words after "aux" itself and talks over
// TCP.
int Aux(const std::vector<std::string>& verb) {
  TAuxArguments arguments;
  std::string problem;
  if (!ParseAuxArguments(verb, arguments, problem)) {
    return Usage(problem);
  }
  TAuxVerbContext context;
  context.Out = &std::cout;
  context.Err = &std::cerr;
  return RunAux(arguments, context);
}

// Dispatches on the verb. "aux" returns before the settings are read, and "ports", "report" and
// "protocol plot" return before any port list or link exists. Every other verb is parsed first, so
// an argument error ends before the serial ports are enumerated; those verbs then share the one
// link built below.
int Run(const TOptions& options) {
  // The channel is the program's, not the link's: no settings, no port.
  if (options.Verb[0] == "aux") {
    return Aux(options.Verb);
  }
  const TLinkSetup setup = ReadSetup(options);
  const std::string& verb = options.Verb[0];
  if (verb == "ports") {
    // "ports" followed by anything is a usage error.
    return options.Verb.size() == 1 ? ListPorts(setup) : Usage("ports takes no argument");
  }
  TSearchOptions search;
  TParamsArguments params;
  TBackupArguments backup;
  TProtocolArguments protocol;
  TAcquireArguments acquire;
  int address = 0;
  if (verb == "report") {
    TReportArguments report;
    std::string problem;
    if (!ParseReportArguments(options.Verb, report, problem)) {
      return Usage(problem);
    }
    TReportVerbContext context;
    // The report context takes the program's report options, a header with the name "Trivalon" and
    // the program's version, the curve colours and the compare setting.
    context.Options = ReportOptionsOf(setup.Settings, setup.Manual);
    context.Header = ReportHeaderOf(setup.Settings, QStringLiteral("Trivalon"),
                                    QString::fromStdString(VersionText(ProgramVersion())));
    context.Colors = CurveColorsFrom(setup.Settings);
    context.Compare = setup.Manual.Compare;
    context.Out = &std::cout;
    context.Err = &std::cerr;
    return RunReport(report, context);
  }
  // "protocol plot" has its own parser and runner and reports only to standard error. It runs
  // after ReadSetup, whose display format the plotted values use.
  if (verb == "protocol" && options.Verb.size() > 1 && options.Verb[1] == "plot") {
    TPlotArguments plot;
    std::string problem;
    if (!ParsePlotArguments(options.Verb, plot, problem)) {
      return Usage(problem);
    }
    return RunPlot(plot, std::cerr);
  }
  if (verb == "protocol") {
    std::string problem;
    if (!ParseProtocolArguments(options.Verb, protocol, problem)) {
      return Usage(problem);
    }
    // Only "protocol read" goes on to the link; its parsed arguments wait in protocol for the
    // later call.
    if (protocol.Verb != TProtocolArguments::TVerb::Read) {
      return Protocol(nullptr, setup, options, protocol);
    }
  } else if (verb == "backup" || verb == "restore") {
    std::string problem;
    if (!ParseBackupArguments(options.Verb, backup, problem)) {
      return Usage(problem);
    }
  } else if (verb == "acquire") {
    std::string problem;
    if (!ParseAcquireArguments(options.Verb, acquire, problem)) {
      return Usage(problem);
    }
  } else if (verb == "params") {
    std::string problem;
    if (!ParseParamsArguments(options.Verb, params, problem)) {
      return Usage(problem);
    }
  } else if (verb == "search") {
    const int parsed = ParseSearchOptions(options.Verb, search);
    if (parsed != 0) {
      return parsed;
    }
  } else {
    // The remaining verbs take ADDR plus COMMAND or SERIAL, except probe, which takes ADDR alone:
    // "query 5 gv" has three words and "probe 5" two. A COMMAND containing spaces must be one
    // quoted word.
    const bool withCommand = verb == "query" || verb == "send";
    const bool withSerial = verb == "verify";
    if (verb != "probe" && !withCommand && !withSerial) {
      return Usage("unknown verb " + verb);
    }
    const std::size_t arguments = withCommand || withSerial ? 3 : 2;
    // ADDR must be a whole number from 0 to 99, so "100" or "5x" get the verb's usage message.
    if (options.Verb.size() != arguments || !ParseInt(options.Verb[1].c_str(), 0, 99, address)) {
      return Usage(verb + (withCommand  ? " needs ADDR (0..99) and COMMAND"
                           : withSerial ? " needs ADDR (0..99) and SERIAL"
                                        : " needs ADDR (0..99)"));
    }
  }

  TSerialList list;
  list.SetOverrides(setup.Overrides);
  list.Enumerate(1);
  const std::string path = options.PortPath;
  // With --port PATH every number resolves to that path; otherwise the number is looked up in the
  // enumerated list. list is captured by reference and declared before link, so it outlives every
  // port the link makes.
  TSerial::TPathResolver resolver = [&list, path](int number) {
    return path.empty() ? list.DevicePathOf(number) : path;
  };
  TStderrPrompts prompts;
  TLinkUserSettings settings;
  settings.SetOmit(setup.Omit);
  // The link gets a factory for its serial port rather than a port, and each port it makes gets
  // the resolver. prompts and settings are locals declared before link.
  TLink link([resolver] { return std::make_unique<TSerial>(4096, resolver); }, prompts);
  link.SetUserSettings(&settings);
  TSnoopyWriter writer;
  TSnoopyRecorder recorder(writer);
  // Recording starts before any verb runs. A spy file that cannot be created ends the run with
  // kExitPortError before any port is opened.
  if (!options.Spy.empty()) {
    if (!writer.StartRecording(options.Spy)) {
      std::fprintf(stderr, "trivalonctl: cannot write %s\n", options.Spy.c_str());
      return kExitPortError;
    }
    link.SetRecorder(&recorder);
  }
  if (verb == "params") {
    // A dead line must not cost one time-out per command of a long sequence.
    TLinkConfig config = setup.Config;
    // Set on a copy, so setup.Config stays unchanged; params must be configured before the common
    // ConfigureLink below is reached.
    config.AbortOnError = true;
    link.ConfigureLink(config);
    const int status = Params(link, prompts, setup, options, params);
    writer.StopRecording();
    std::fflush(stdout);
    return status;
  }
  // Every other verb uses the configuration as ReadSetup left it, with AbortOnError off.
  link.ConfigureLink(setup.Config);
  if (verb == "backup" || verb == "restore") {
    const int status = Backup(link, setup, options, backup);
    writer.StopRecording();
    std::fflush(stdout);
    return status;
  }
  if (verb == "protocol") {
    const int status = Protocol(&link, setup, options, protocol);
    writer.StopRecording();
    std::fflush(stdout);
    return status;
  }
  if (verb == "acquire") {
    const int status = Acquire(link, prompts, setup, options, acquire,
                               [&list](int number) { return list.DevicePathOf(number); });
    writer.StopRecording();
    std::fflush(stdout);
    return status;
  }
  if (verb == "search") {
    const int status = Search(link, search, setup.Config.Port);
    writer.StopRecording();
    std::fflush(stdout);
    return status;
  }
  // The simple verbs share one opening with the options' retries. A failure gives kExitPortError,
  // with the hint only when no port is configured.
  if (!link.OpenLink(options.Retries, 1)) {
    if (setup.Config.Port <= 0) {
      std::fprintf(stderr, "trivalonctl: no port configured\n");
    }
    return kExitPortError;
  }

  int status = 0;
  if (verb == "probe") {
    // Any answer gives 0; no answer gives kExitNoInstrument and a message on standard error.
    status = link.ProbeAddress(address) ? 0 : kExitNoInstrument;
    if (status != 0) {
      std::fprintf(stderr, "no instrument answered at address %d\n", address);
    }
  } else if (verb == "verify") {
    status = Verify(link, address, Utf8ToAnsi(options.Verb[2]));
  } else if (verb == "send") {
    // send has no reply to print, so its status is the link result alone.
    link.SendCommand(address, Utf8ToAnsi(options.Verb[2]));
    status = Finish(link);
  } else {
    // Only query is left here, as the argument check allowed just probe, verify, send and query.
    status = Query(link, address, Utf8ToAnsi(options.Verb[2]));
  }
  // The link is closed and the recording stopped on every path of the simple verbs; standard
  // output is flushed last so the printed lines reach a pipe before exit.
  link.CloseLink();
  writer.StopRecording();
  std::fflush(stdout);
  return status;
}

}  // namespace

// Drawing needs fonts, so a QGuiApplication; offscreen, as no display is
// needed or may be there.
bool Draws(int argc, char** argv) {
  // Scans the words for "protocol plot" or "report" before the options are parsed, because the
  // application object must exist first. "report" as the last word does not count, and alone it
  // only leads to a usage error.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "protocol") == 0 && std::strcmp(argv[i + 1], "plot") == 0) {
      return true;
    }
    if (std::strcmp(argv[i], "report") == 0) {
      return true;
    }
  }
  return false;
}

// The Qt application is built before anything else, since ReadSetup asks it for the program's
// folder. QT_QPA_PLATFORM=offscreen lets the drawing verbs run without a display.
int main(int argc, char** argv) {
  std::unique_ptr<QCoreApplication> app;
  if (Draws(argc, argv)) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<QGuiApplication>(argc, argv);
  } else {
    app = std::make_unique<QCoreApplication>(argc, argv);
  }
  TOptions options;
  const int parsed = ParseArguments(argc, argv, options);
  if (parsed != 0) {
    // The -1 from --help ends with status 0; a usage error keeps its own status.
    return parsed < 0 ? 0 : parsed;
  }
  return Run(options);
}
