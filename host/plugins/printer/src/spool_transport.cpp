/*
 * Lists CUPS print queues and sends raw bytes to one of them as a single job. The free functions
 * check the name, cut the bytes into chunks and word the errors, while the CUPS classes behind the
 * platform interface make the library calls. A print runs in a fixed order: open, startDocument,
 * startPage, write, endDocument. Once the job exists, a failed step goes through abort, so that no
 * half-sent job stays in the queue. The job object holds one connection for its whole life and
 * closes it when destroyed.
 */
#include "spool_transport.hpp"

#include <cups/cups.h>

#include <fmt/format.h>

#include "text_rules.hpp"

namespace lumbara::printer {

// The limit counts bytes, not characters, and 256 itself still passes. An empty name also passes
// here, so the caller has to test for that first.
std::optional<std::string> spoolNameProblem(std::string_view name) {
  if (name.size() > SPOOL_NAME_LIMIT || name.starts_with("-") || hasControlCharacter(name))
    return fmt::format("\"{}\" bukan nama printer sistem yang sah.", name);
  return std::nullopt;
}

// The platform's error message is just a status number in text form, so it is placed inside a
// readable sentence.
Result<std::vector<SystemPrinter>> listSystemPrinters(SpoolPlatform& platform) {
  auto printers = platform.listPrinters();
  if (!printers)
    return fail(ErrorCategory::Unavailable,
                fmt::format("Daftar printer CUPS tidak bisa dibaca (kode {}).", printers.error().message));
  return std::move(*printers);
}

Result<void> printSpool(SpoolPlatform& platform, std::string_view nameField, std::string_view bytes) {
  // Trimming comes before both checks: " Kasir " finds the queue "Kasir", and a name of spaces
  // alone gets the request to pick a printer.
  std::string name = trimUnicode(nameField);
  if (name.empty()) return fail(ErrorCategory::Unavailable, "Pilih printer sistem dulu.");
  if (auto problem = spoolNameProblem(name)) return fail(ErrorCategory::Invalid, *problem);

  std::unique_ptr<SpoolJob> job = platform.open(name);
  if (!job)
    return fail(ErrorCategory::Unavailable,
                fmt::format("Printer \"{}\" tidak ditemukan di CUPS. Muat ulang daftar printer.", name));
  // A failure here needs no abort, because no job was created; leaving the function destroys the
  // job object and closes the connection.
  if (auto started = job->startDocument(SPOOL_DOCUMENT_NAME); !started)
    return fail(ErrorCategory::Unavailable,
                fmt::format("CUPS menolak mencetak RAW ke \"{}\" (kode {}). Pasang printer dengan driver bawaan pabrik "
                            "atau \"Generic / Text Only\".",
                            name, started.error().message));
  // From here on the spooler knows the job, so failures have to withdraw it.
  if (auto page = job->startPage(); !page) {
    job->abort();
    return fail(ErrorCategory::Unavailable,
                fmt::format("Printer \"{}\" menolak halaman baru (kode {}).", name, page.error().message));
  }
  // The status code became text when the call failed, so the further CUPS calls made by abort
  // can't change what is reported.
  auto broken = [&](const Error& error) {
    job->abort();
    return fail(ErrorCategory::Unavailable,
                fmt::format("Pengiriman ke printer \"{}\" terputus (kode {}).", name, error.message));
  };
  // 2560 bytes go out as 1024, 1024 and 512, since substr stops at the end of the text. Empty
  // input skips the loop and goes straight to endDocument.
  for (std::size_t offset = 0; offset < bytes.size(); offset += CHUNK_SIZE)
    if (auto written = job->write(bytes.substr(offset, CHUNK_SIZE)); !written) return broken(written.error());
  if (auto ended = job->endDocument(); !ended) return broken(ended.error());
  return {};
}

// ---- CUPS ----

namespace {

// Reads the status libcups keeps from its latest call, so it must run before another CUPS call
// replaces it.
std::unexpected<Error> cupsFailure() {
  return fail(ErrorCategory::Unavailable, std::to_string(static_cast<unsigned>(cupsLastError())));
}

// The 1 asks for a blocking connection and 30000 is the connect timeout in milliseconds. The
// result is null on failure; otherwise the caller has to close it.
http_t* connectToCups() {
  return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
}

// Takes ownership of the connection. job_ is 0 while there is no job to cancel, and documentOpen_
// tells whether a document request is still running on the connection.
class CupsJob final : public SpoolJob {
 public:
  CupsJob(http_t* http, std::string name) : http_(http), name_(std::move(name)) {}
  ~CupsJob() override { httpClose(http_); }

  Result<void> startDocument(std::string_view documentName) override {
    std::string title(documentName);
    job_ = cupsCreateJob(http_, name_.c_str(), title.c_str(), 0, nullptr);
    if (job_ == 0) return cupsFailure();
    // Kept because startPage names the document with the same title.
    title_ = title;
    return {};
  }
  Result<void> startPage() override {
    // CUPS has no separate page step for raw data, so this opens the document. The last argument
    // marks it as the job's final one, and CONTINUE means the server is ready for data.
    if (cupsStartDocument(http_, name_.c_str(), job_, title_.c_str(), CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE)
      return cupsFailure();
    documentOpen_ = true;
    return {};
  }
  Result<void> write(std::string_view bytes) override {
    if (cupsWriteRequestData(http_, bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) return cupsFailure();
    written_ += bytes.size();
    return {};
  }
  Result<void> endDocument() override {
    if (written_ == 0) {
      // CUPS refuses an empty document; an empty job prints nothing, so it is withdrawn instead.
      abort();
      return {};
    }
    // Cleared before the finish call, so an abort after a failed finish cancels the job without
    // finishing the document a second time.
    documentOpen_ = false;
    if (cupsFinishDocument(http_, name_.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE) return cupsFailure();
    return {};
  }
  void abort() override {
    if (job_ == 0) return;
    if (documentOpen_) {
      // Ends the request so the connection can carry the cancel.
      cupsFinishDocument(http_, name_.c_str());
      documentOpen_ = false;
    }
    cupsCancelJob2(http_, name_.c_str(), job_, /*purge=*/1);
    // Makes a second abort do nothing.
    job_ = 0;
  }

 private:
  http_t* http_;
  std::string name_;
  std::string title_;
  int job_ = 0;
  bool documentOpen_ = false;
  std::size_t written_ = 0;
};

class CupsSpoolPlatform final : public SpoolPlatform {
 public:
  Result<std::vector<SystemPrinter>> listPrinters() override {
    // No print service on this machine: it has no system printers (a shop with only LAN or serial
    // printers), which is not a failure worth a red message in the settings.
    http_t* http = connectToCups();
    if (!http) return std::vector<SystemPrinter>{};
    cups_dest_t* dests = nullptr;
    int count = cupsGetDests2(http, &dests);
    // Taken now because the cleanup below may change the last status.
    auto failure = cupsFailure();
    // An empty list is a failure only if the status is an error other than "not found", which is
    // how CUPS says that no printers exist.
    bool failed =
        count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE && cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND;
    std::vector<SystemPrinter> printers;
    // Entries with an instance are saved option sets of a queue, listed under the same name, and
    // would show that printer twice.
    for (int i = 0; i < count; ++i)
      if (dests[i].name && *dests[i].name && !dests[i].instance)
        printers.push_back({dests[i].name, dests[i].is_default != 0});
    cupsFreeDests(count, dests);
    httpClose(http);
    if (failed) return failure;
    return printers;
  }

  std::unique_ptr<SpoolJob> open(const std::string& name) override {
    http_t* http = connectToCups();
    if (!http) return nullptr;
    // This looks only for the plain queue, without an instance. The record is freed at once, as
    // the job needs no more than the name and the connection.
    cups_dest_t* dest = cupsGetNamedDest(http, name.c_str(), nullptr);
    if (!dest) {
      httpClose(http);
      return nullptr;
    }
    cupsFreeDests(1, dest);
    return std::make_unique<CupsJob>(http, name);
  }
};

}  // namespace

SpoolPlatform& cupsSpoolPlatform() {
  static CupsSpoolPlatform platform;
  return platform;
}

}  // namespace lumbara::printer
