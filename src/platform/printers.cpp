/*
 * Builds the list of printers a report can use from the local CUPS destinations plus a built-in
 * PDF file target, and picks printer, paper and bin from saved names. For each destination, the
 * CUPS destination-info API supplies its media sizes, default size and input slots.
 * AvailablePrinters drops the pseudo entries and appends the PDF target. ChoosePrinter and
 * ChoosePaper fall back from the saved name to the default and then to a fixed choice. Bins and
 * BinKeywords are parallel lists kept in step, which BinKeyword relies on. SubmitPdfToQueue hands
 * a finished PDF and its options to a queue.
 */
#include "platform/printers.h"

#include <cups/cups.h>

#include <algorithm>

namespace {

TPaperInfo Paper(const char* name, double width, double height) {
  return {QString::fromLatin1(name), width, height};
}

bool IsPseudoEntry(const QString& name) {
  // The comparison ignores case, so "default" or "SCREEN" is dropped as well.
  return name.compare(QStringLiteral("Default"), Qt::CaseInsensitive) == 0 ||
         name.compare(QStringLiteral("Screen"), Qt::CaseInsensitive) == 0;
}

// CUPS sizes are in hundredths of a millimetre.
TPaperInfo PaperOfSize(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, cups_size_t& size) {
  const char* localized = cupsLocalizeDestMedia(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &size);
  const QString name =
      QString::fromUtf8(localized != nullptr && *localized != '\0' ? localized : size.media);
  // A size of 21000 by 29700 hundredths becomes 210 by 297 mm. The name is the localized one, or
  // the raw media keyword when CUPS gives none.
  return {name, size.width / 100.0, size.length / 100.0};
}

void ReadDestination(cups_dest_t* dest, TPrinterInfo& printer) {
  http_t* http = CUPS_HTTP_DEFAULT;
  // "Automatisch" goes in at index 0 with an empty keyword, so both lists start aligned.
  printer.Bins << QString::fromLatin1(kAutomaticBin);
  printer.BinKeywords << QString();
  cups_dinfo_t* info = cupsCopyDestInfo(http, dest);
  if (info == nullptr) {
    // A queue that cannot be asked still prints on its default paper.
    printer.Papers = PdfFilePrinter().Papers;
    return;
  }
  const int count = cupsGetDestMediaCount(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT);
  for (int i = 0; i < count; ++i) {
    cups_size_t size{};
    // Entries with a zero width or length are skipped, and so is any entry whose name is already
    // listed, so each name appears at most once.
    if (cupsGetDestMediaByIndex(http, dest, info, i, CUPS_MEDIA_FLAGS_DEFAULT, &size) != 0 &&
        size.width > 0 && size.length > 0) {
      TPaperInfo paper = PaperOfSize(http, dest, info, size);
      const bool known = std::any_of(printer.Papers.begin(), printer.Papers.end(),
                                     [&](const TPaperInfo& p) { return p.Name == paper.Name; });
      if (!known) {
        printer.Papers.push_back(std::move(paper));
      }
    }
  }
  cups_size_t standard{};
  if (cupsGetDestMediaDefault(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &standard) != 0) {
    printer.DefaultPaper = PaperOfSize(http, dest, info, standard).Name;
  }
  // A queue that reported no usable size gets the PDF target's list.
  if (printer.Papers.empty()) {
    printer.Papers = PdfFilePrinter().Papers;
  }
  if (ipp_attribute_t* sources = cupsFindDestSupported(http, dest, info, CUPS_MEDIA_SOURCE)) {
    for (int i = 0; i < ippGetCount(sources); ++i) {
      const char* slot = ippGetString(sources, i, nullptr);
      // "auto" is not added again because index 0 already stands for it.
      if (slot == nullptr || std::string_view(slot) == "auto") {
        continue;  // that is "Automatisch"
      }
      const char* shown = cupsLocalizeDestValue(http, dest, info, CUPS_MEDIA_SOURCE, slot);
      // Appending to both lists together keeps each display name at the same index as its keyword.
      printer.Bins << QString::fromUtf8(shown != nullptr ? shown : slot);
      printer.BinKeywords << QString::fromUtf8(slot);
    }
  }
  // Bins always holds at least "Automatisch" here, so first() has an element.
  printer.DefaultBin = printer.Bins.first();
  cupsFreeDestInfo(info);
}

}  // namespace

std::vector<TPrinterInfo> TCupsPrinterList::SystemPrinters() const {
  cups_dest_t* dests = nullptr;
  // When CUPS does not answer, the count is 0 and the result is empty.
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::vector<TPrinterInfo> printers;
  for (int i = 0; i < count; ++i) {
    cups_dest_t* dest = &dests[i];
    TPrinterInfo printer;
    printer.Name = QString::fromUtf8(dest->name);
    if (dest->instance != nullptr) {
      // An instance is written "queue/instance", which SubmitPdfToQueue splits again.
      printer.Name += QLatin1Char('/') + QString::fromUtf8(dest->instance);
    }
    printer.IsDefault = dest->is_default != 0;
    ReadDestination(dest, printer);
    printers.push_back(std::move(printer));
  }
  cupsFreeDests(count, dests);
  return printers;
}

TPrinterInfo PdfFilePrinter() {
  TPrinterInfo pdf;
  pdf.Name = QString::fromLatin1(kPdfFilePrinter);
  pdf.IsPdfFile = true;
  pdf.Papers = {Paper("A4", 210.0, 297.0), Paper("Letter", 215.9, 279.4), Paper("A3", 297.0, 420.0),
                Paper("A5", 148.0, 210.0)};
  pdf.DefaultPaper = QStringLiteral("A4");
  pdf.Bins << QString::fromLatin1(kAutomaticBin);
  pdf.BinKeywords << QString();
  pdf.DefaultBin = pdf.Bins.first();
  return pdf;
}

std::vector<TPrinterInfo> AvailablePrinters(const IPrinterList& list) {
  std::vector<TPrinterInfo> printers;
  for (TPrinterInfo& printer : list.SystemPrinters()) {
    // A queue named like the file target would hide it.
    if (!IsPseudoEntry(printer.Name) && printer.Name != QLatin1String(kPdfFilePrinter)) {
      printers.push_back(std::move(printer));
    }
  }
  // Appended last and unconditionally, so the list is never empty.
  printers.push_back(PdfFilePrinter());
  return printers;
}

int ChoosePrinter(const std::vector<TPrinterInfo>& printers, const QString& saved) {
  const auto index = [&](auto predicate) {
    const auto it = std::find_if(printers.begin(), printers.end(), predicate);
    return it == printers.end() ? -1 : static_cast<int>(it - printers.begin());
  };
  if (!saved.isEmpty()) {
    if (const int found = index([&](const TPrinterInfo& p) { return p.Name == saved; });
        found >= 0) {
      return found;
    }
  }
  if (const int standard = index([](const TPrinterInfo& p) { return p.IsDefault; });
      standard >= 0) {
    return standard;
  }
  // Gives -1 only for a list without a PDF target, which AvailablePrinters never produces.
  return index([](const TPrinterInfo& p) { return p.IsPdfFile; });
}

const TPaperInfo* ChoosePaper(const TPrinterInfo& printer, const QString& saved) {
  // The saved name is tried before the default, and empty names are skipped. The returned pointer
  // points into printer.Papers and is valid only while that vector is unchanged.
  for (const QString& wanted : {saved, printer.DefaultPaper}) {
    if (wanted.isEmpty()) {
      continue;
    }
    for (const TPaperInfo& paper : printer.Papers) {
      if (paper.Name == wanted) {
        return &paper;
      }
    }
  }
  return printer.Papers.empty() ? nullptr : &printer.Papers.front();
}

QString BinKeyword(const TPrinterInfo& printer, const QString& bin) {
  const qsizetype index = printer.Bins.indexOf(bin);
  // With the Bins "Automatisch" and "Tray 1" and the keywords "" and "tray-1", the name "Tray 1"
  // gives "tray-1". An unknown name has index -1 and gives "".
  return index >= 0 && index < printer.BinKeywords.size() ? printer.BinKeywords[index] : QString();
}

bool SubmitPdfToQueue(const TQueueJob& job, QString& error) {
  const QByteArray printer = job.Printer.toUtf8();
  // A queue instance is written "name/instance".
  const qsizetype slash = printer.indexOf('/');
  // "Office/duplex" goes to the queue "Office".
  const QByteArray queue = slash >= 0 ? printer.left(slash) : printer;
  cups_option_t* options = nullptr;
  int count = 0;
  const QByteArray bin = job.BinKeyword.toUtf8();
  if (!bin.isEmpty()) {
    // cupsAddOption returns the new count and may reallocate the array, so both are carried
    // through every call.
    count = cupsAddOption(CUPS_MEDIA_SOURCE, bin.constData(), count, &options);
  }
  // A copy count of zero or less is sent as "1".
  const QByteArray copies = QByteArray::number(std::max(1, job.Copies));
  count = cupsAddOption(CUPS_COPIES, copies.constData(), count, &options);
  // The collation choice is only sent when more than one copy is printed.
  if (job.Copies > 1) {
    count = cupsAddOption("multiple-document-handling",
                          job.Collation ? "separate-documents-collated-copies"
                                        : "separate-documents-uncollated-copies",
                          count, &options);
  }
  count = cupsAddOption(CUPS_SIDES, CUPS_SIDES_ONE_SIDED, count, &options);
  count = cupsAddOption(CUPS_PRINT_COLOR_MODE,
                        job.Color ? CUPS_PRINT_COLOR_MODE_COLOR : CUPS_PRINT_COLOR_MODE_MONOCHROME,
                        count, &options);
  const QByteArray title = job.Title.toUtf8();
  const int id = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.constData(), job.PdfPath.c_str(),
                                title.constData(), count, options);
  cupsFreeOptions(count, options);
  // cupsPrintFile2 returns 0 on failure and otherwise the job id; CUPS then gives its reason as
  // text.
  if (id == 0) {
    error = QString::fromUtf8(cupsLastErrorString());
    return false;
  }
  return true;
}
