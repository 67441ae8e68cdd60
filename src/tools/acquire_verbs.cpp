/*
 * Runs a measurement session without a window. The arguments choose the device list, the data
 * folder and the duration, and the context supplies the link, prompts, settings, streams and an
 * optional auxiliary channel. RunAcquire checks the folder and then the port, and builds a
 * TSampleSession from callbacks that stand in for the window's: verification never waits, printing
 * is skipped, and kind-3 messages go to standard output. It then runs a Qt event loop until the
 * time is up, an interrupt comes, a stop is requested or sampling ends. Finally it drains the
 * channel and saves the device list back.
 */
#include "tools/acquire_verbs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <charconv>
#include <ostream>

#include "comm/link.h"
#include "devices/device_entry.h"
#include "devices/device_list_file.h"
#include "devices/device_verify.h"
#include "measurement/aux_session_target.h"
#include "platform/log_message.h"
#include "platform/translation.h"
#include "tools/exit_codes.h"

namespace {

// Nobody can switch an instrument on for the tool: one that is not the
// expected one stays out of the run.
class TNoWaiting : public IVerifyWindow {
 public:
  // Returning kVerifyNoEntry at once means nobody is waited for. The Verify callback below then
  // reports the entry as left out.
  int WaitForDevice(const TDeviceEntry&, TDeviceVerifier&) override { return kVerifyNoEntry; }
};

// As the program's main window polls its channel.
constexpr int kChannelPollMs = 100;

std::string Text(const QString& text) {
  // simplified() collapses line breaks and runs of white space, so each message stays on one line
  // of standard error.
  return text.simplified().toStdString();
}

// Where protocols go must exist and take files before the instruments are
// prepared, or every part would end as a message.
bool DataFolderUsable(const std::string& folder) {
  const QString path = QString::fromStdString(folder);
  // mkpath also succeeds for a folder that already exists. The writable check follows because an
  // existing folder may still refuse files.
  if (!QDir().mkpath(path)) {
    return false;
  }
  const QFileInfo info(path);
  return info.isDir() && info.isWritable();
}

}  // namespace

bool ParseAcquireArguments(const std::vector<std::string>& verb, TAcquireArguments& arguments,
                           std::string& problem) {
  // Index 0 is the verb itself. An option with a value uses two slots, so i advances once more
  // when the value is taken.
  for (std::size_t i = 1; i < verb.size(); ++i) {
    const std::string& option = verb[i];
    const bool hasValue = i + 1 < verb.size();
    if (option == "--list" || option == "--data" || option == "--seconds") {
      if (!hasValue) {
        problem = "acquire: " + option + " needs a value";
        return false;
      }
      const std::string& value = verb[++i];
      if (option == "--list") {
        arguments.List = value;
      } else if (option == "--data") {
        arguments.Data = value;
      } else if (const auto [at, error] =
                     std::from_chars(value.data(), value.data() + value.size(), arguments.Seconds);
                 value.empty() || error != std::errc() || at != value.data() + value.size() ||
                 arguments.Seconds < 1) {
        // The value must be only digits and at least 1. "10" passes, "10s" stops at 's', and "0"
        // or "-3" fail the lower bound.
        problem = "acquire: --seconds must be a number of seconds from 1 on";
        return false;
      }
    } else {
      // Any other word ends the parse, including a value given without its option.
      problem = "acquire takes --list FILE, --data DIR and --seconds N";
      return false;
    }
  }
  return true;
}

int RunAcquire(const TAcquireArguments& arguments, TAcquireContext& context) {
  std::ostream& out = *context.Out;
  std::ostream& err = *context.Err;
  // A copy, so --data changes only this run's settings and not the context.
  TSampleSettings settings = context.Settings;
  if (!arguments.Data.empty()) {
    settings.Loop.Protocol.DataFolder = arguments.Data;
  }
  std::string& data = settings.Loop.Protocol.DataFolder;
  if (data.empty()) {
    err << "no data folder: the program settings name none; give --data DIR\n";
    return kExitUsage;
  }
  // The folder is kept with a trailing slash, so "out" becomes "out/". The session's settings
  // carry this form.
  if (data.back() != '/') {
    data += '/';
  }
  // An explicit --list wins over the program's list. If both are empty, the list stays empty and
  // the run goes on with no entries.
  const std::string listFile = arguments.List.empty() ? context.DeviceList : arguments.List;
  TDeviceListLoad list;
  if (!listFile.empty()) {
    list = LoadDeviceList(listFile);
  }
  // Only a list named by --list must be readable. The program's own list may be missing without
  // ending the run.
  if (!arguments.List.empty() && !list.FileRead) {
    err << "cannot read the device list " << listFile << '\n';
    return kExitListFile;
  }
  // These are pointers into list.Entries, which stays in place for the whole function and is what
  // gets saved at the end.
  std::vector<TDeviceEntry*> entries;
  for (TDeviceEntry& entry : list.Entries) {
    entries.push_back(&entry);
  }
  // The folder is checked before the port, so a bad folder is reported even when the port would
  // also fail.
  if (!DataFolderUsable(data)) {
    err << "the data folder " << data << " cannot be used\n";
    return kExitDataStopped;
  }
  // A missing link or a missing port check counts as a port that cannot be opened.
  if (context.Link == nullptr || !context.CheckPort || !context.CheckPort()) {
    return kExitPortError;
  }

  TLink& link = *context.Link;
  TNoWaiting noWaiting;
  int sampleMode = 0;
  bool printNoticeGiven = false;
  bool dataStopped = false;
  TSampleContext session;
  session.Link = &link;
  session.Prompts = context.Prompts;
  // These lambdas capture locals by reference. They stay valid because sampling and aux live in
  // this function's scope until it returns.
  session.Entries = [&entries] { return entries; };
  session.Verify = [&](const TDeviceEntry& entry) {
    TDeviceVerifier verifier(link, *context.Prompts);
    const int result = verifier.Verify(&entry, noWaiting);
    if (result != kVerifyMatch) {
      err << "not confirmed, left out: " << Text(EntryCaption(&entry)) << '\n';
    }
    return result;
  };
  session.SampleMode = [&sampleMode] { return sampleMode; };
  session.SetSampleMode = [&sampleMode](int mode) { sampleMode = mode; };
  // Each call returns a copy of settings, which includes the replaced data folder.
  session.Settings = [&settings] { return settings; };
  session.StorageModeText = StorageModeText;
  // The print steps report success around a skipped print. PrintProtocol returns false on every
  // call but warns only once.
  session.BeginPrint = [](bool) { return true; };
  session.PrintProtocol = [&](const std::string&, int, bool) {
    if (!printNoticeGiven) {
      printNoticeGiven = true;
      err << "print actions are skipped: the tool prints nothing\n";
    }
    return false;
  };
  session.FinishPrint = [](bool) { return true; };
  TAuxChannel* channel = nullptr;
  // channel stays null until the auxiliary channel is configured, so earlier messages reach only
  // standard output. Only kind 3 goes to standard output, one line per message.
  session.SendSpontaneous = [&out, &channel](int kind, const QString& text) {
    if (kind == 3) {
      out << text.toStdString() << '\n';
      out.flush();
    }
    if (channel != nullptr) {
      channel->SendSpontaneous(kind, text);
    }
  };

  // The callbacks are moved into the session, so session is not used after this line.
  TSampleSession sampling(std::move(session));
  // The run cannot be started again from here: a host's start fails.
  TSessionAuxTarget target([&sampling] { return &sampling; },
                           {[&sampleMode] { return sampleMode; }, {}, {}, {}});
  TAuxChannel aux(target);
  // With the channel off, aux is never configured or polled and channel stays null.
  if (context.Channel.Active) {
    aux.SetAccess(context.ChannelAccess);
    if (context.ChannelPorts) {
      aux.SetSerialResolver(context.ChannelPorts);
    }
    aux.ConfigureChannel(true, context.Channel.Port2, context.Channel.Spontaneous,
                         context.Channel.Value);
    channel = &aux;
    aux.SendSpontaneous(0, DisplayName() + QStringLiteral(" started."));
  }
  QObject::connect(&sampling, &TSampleSession::MessageAdded,
                   [&err, &dataStopped](int kind, const QString& text) {
                     // Every session message goes to standard error as its kind followed by its
                     // text. Kind 2 also sets dataStopped, which turns an otherwise normal end
                     // into kExitDataStopped.
                     err << kind << ' ' << Text(text) << '\n';
                     err.flush();
                     // Severe: the data folder failed or the disk is full.
                     if (kind == 2) {
                       dataStopped = true;
                     }
                   });
  // If sampling cannot start, no instrument took part, and nothing is saved back to the list.
  if (!sampling.StartSampling()) {
    err << "no instrument takes part\n";
    return kExitNoInstrument;
  }
  if (context.Started) {
    context.Started(sampling);
  }

  QEventLoop loop;
  QElapsedTimer elapsed;
  elapsed.start();
  bool stopWanted = false;
  QObject::connect(&sampling, &TSampleSession::StopWanted, [&stopWanted] { stopWanted = true; });
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    // A Seconds value of 0 turns the time limit off. With 30, the loop quits once at least 30000
    // ms have passed; the check runs every 100 ms, so the end can lag by one tick.
    const bool timeUp =
        arguments.Seconds > 0 && elapsed.elapsed() >= qint64(arguments.Seconds) * 1000;
    const bool interrupted = context.Interrupted && context.Interrupted();
    if (timeUp || interrupted || stopWanted || !sampling.Active()) {
      loop.quit();
    }
  });
  watch.start(100);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // When PollChannel returns true, the run ends the same way a stop request does.
    if (aux.PollChannel()) {
      loop.quit();
    }
  });
  if (channel != nullptr) {
    poll.start(kChannelPollMs);
  }
  loop.exec();
  watch.stop();
  poll.stop();
  // Sampling that already ended by itself is not closed a second time.
  if (sampling.Active()) {
    sampling.Close();
  }
  if (channel != nullptr) {
    // The host gets "Sampling off." and whatever else is queued, within reason.
    QElapsedTimer drain;
    drain.start();
    // This loop runs for at most about 2000 ms. Each pass polls the channel and lets Qt process
    // events for up to kChannelPollMs.
    while ((aux.PendingMessages() > 0 || aux.UnsentBytes() > 0) && drain.elapsed() < 2000) {
      aux.PollChannel();
      QCoreApplication::processEvents(QEventLoop::AllEvents, kChannelPollMs);
    }
    // aux is destroyed before sampling, so messages the session sends afterwards must no longer be
    // forwarded to it.
    channel = nullptr;
  }

  // The run's counters and statistics, as the program keeps them.
  if (!listFile.empty() && list.FileRead) {
    // The list is saved only if it was read, so a missing program list is not created by this run.
    TDeviceListWarnings warnings;
    const TDeviceListSave saved = SaveDeviceList(list.Entries, listFile, false, warnings);
    if (!saved.Written) {
      err << Text(saved.Warning) << '\n';
    }
  }
  // A severe message during the run outweighs an orderly end.
  return dataStopped ? kExitDataStopped : 0;
}
