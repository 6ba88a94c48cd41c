/*
 * Turns the customer page's actions into service requests and answers with the Indonesian text the
 * user reads. After a customer write succeeds, the customers table is pulled, so the device's copy
 * follows the service instead of being edited by hand. Creation alone has a second route: when the
 * service is out of reach, enqueueCustomer stores the record and its event on the device. Category
 * writes share one helper that does the request and the pull, and the lifetime figures are read
 * without any pull. The tasks use the writer's references after each wait, so the writer and what
 * it refers to must outlive them.
 */
#include "customers/customer_online.hpp"

#include <fmt/format.h>

#include "base/id.hpp"
#include "customers/customer_writes.hpp"
#include "net/api_error.hpp"
#include "sync/service_write.hpp"

namespace lumbara {

namespace {

// The category of the service's failure is kept, so callers can still branch on it; the message
// alone is replaced with one fit for the user.
Error withMessage(const ApiError& failure, std::string_view fallback) {
  Error error = toError(failure);
  error.message = messageForUser(failure, fallback);
  return error;
}

ApiOptions request(std::string method, std::optional<Json> body) {
  ApiOptions options;
  options.method = std::move(method);
  options.body = std::move(body);
  return options;
}

std::vector<std::string> customerTables() { return {"customers"}; }
std::vector<std::string> categoryTables() { return {"customerCategories"}; }

// A slash would make the id span several path segments and so address another route than the
// customer's own.
bool safeId(const std::string& id) { return id.find('/') == std::string::npos && safeServicePath(id); }

// Tidies the form itself, since the offline route takes the raw form. The form's agent tier and
// category are left behind here; enqueueCustomer stores both as null.
CustomerInput inputOf(const std::string& id, const CustomerForm& typed) {
  CustomerForm form = tidyCustomerForm(typed);
  CustomerInput input;
  input.id = id;
  input.name = form.name;
  input.phone = form.phone;
  input.email = form.email;
  input.identityNumber = form.identityNumber;
  input.gender = form.gender;
  input.birthday = form.birthday;
  input.address = form.address;
  input.memo = form.memo;
  return input;
}

// The values are matched by position, so their order must stay that of CustomerForm's members.
CustomerForm formOf(const CustomerRow& row) {
  return CustomerForm{row.name,     row.phone,   row.email, row.identityNumber, row.gender,
                      row.birthday, row.address, row.memo,  row.agentTierId,    row.categoryId};
}

}  // namespace

Task<Result<std::string>> CustomerWriter::createCustomer(CustomerForm form) {
  // The id is chosen before the request and used on both routes. If the request arrived but its
  // answer was lost, the event queued later still names the same customer.
  std::string id = newId();
  Json body = customerBody(form);
  body["id"] = id;
  ApiResult answer = co_await api_.apiResult("/customers", request("POST", std::move(body)));
  if (answer.ok) {
    co_await pullTables(sync_, customerTables());
    co_return std::string("Pelanggan tersimpan");
  }
  // A refusal by the service ends here. Queuing is for an unreachable service, since a refused
  // customer would be sent again with the same content.
  if (!isOfflineError(*answer.error)) co_return std::unexpected(withMessage(*answer.error, "Pelanggan gagal disimpan"));
  // The service is out of reach: the customer is kept here and sent with the outbox.
  ReplicaHandle replica = store_.getOpenReplica();
  // Without an open replica there is nowhere to keep the customer, so the user is asked to try
  // again.
  if (!replica) co_return fail(ErrorCategory::Unavailable, "Penyimpanan lokal belum siap — coba lagi sebentar lagi");
  CustomerInput input = inputOf(id, form);
  auto written = replica->write([&](ReplicaTx& tx) { return enqueueCustomer(tx, input); });
  if (!written) co_return std::unexpected(written.error());
  co_return std::string("Pelanggan tersimpan — menunggu koneksi untuk sinkron");
}

Task<Result<std::string>> CustomerWriter::updateCustomer(std::string id, CustomerForm form) {
  // Checked before the id is joined to the path, so an unusable id costs no request and reads as
  // an unknown customer.
  if (!safeId(id)) co_return fail(ErrorCategory::NotFound, "Pelanggan tidak ditemukan");
  ApiResult answer = co_await api_.apiResult("/customers/" + id, request("PATCH", customerBody(form)));
  if (!answer.ok) {
    // An edit is not queued for later the way a creation is; the user has to repeat it once
    // connected.
    if (isOfflineError(*answer.error)) co_return fail(ErrorCategory::Offline, "Perlu koneksi internet");
    co_return std::unexpected(withMessage(*answer.error, "Pelanggan gagal diperbarui"));
  }
  co_await pullTables(sync_, customerTables());
  co_return std::string("Pelanggan diperbarui");
}

// Sends the requests one after another and goes on after a failure, keeping the first error. With
// three ids of which one is refused, done is 2, the table is pulled, and the answer is the
// partial-failure message; with all three refused, it is the first error itself.
Task<Result<std::string>> CustomerWriter::deleteCustomers(std::vector<std::string> ids) {
  std::size_t done = 0;
  std::optional<Error> failure;
  for (const auto& id : ids) {
    if (!safeId(id)) continue;
    ApiResult answer = co_await api_.apiResult("/customers/" + id, request("DELETE", std::nullopt));
    if (answer.ok)
      ++done;
    else if (!failure)
      failure = withMessage(*answer.error, "Pelanggan gagal dihapus");
  }
  // The pull runs before the failures are looked at, so deletions that did succeed show on the
  // device even when the answer is an error.
  if (done > 0) co_await pullTables(sync_, customerTables());
  if (failure && done == 0) co_return std::unexpected(*failure);
  if (failure) co_return fail(ErrorCategory::Rejected, "Sebagian pelanggan gagal dihapus");
  if (done == 1) co_return std::string("Pelanggan dihapus");
  co_return fmt::format("{} pelanggan dihapus", done);
}

Task<Result<std::string>> CustomerWriter::setCustomersActive(std::vector<CustomerRow> rows, bool active) {
  std::size_t done = 0;
  std::optional<Error> failure;
  for (const auto& row : rows) {
    if (!safeId(row.id)) continue;
    // The body is rebuilt from the row because the request carries all form fields beside the
    // switch, so stale rows would write old values back.
    Json body = customerBody(formOf(row));
    body["active"] = active;
    ApiResult answer = co_await api_.apiResult("/customers/" + row.id, request("PATCH", std::move(body)));
    if (answer.ok)
      ++done;
    else if (!failure)
      failure = withMessage(*answer.error, "Status pelanggan gagal diubah");
  }
  if (done > 0) co_await pullTables(sync_, customerTables());
  // Any failure makes the whole answer the first error, even if other rows were switched; the pull
  // above has already brought those in.
  if (failure) co_return std::unexpected(*failure);
  if (active) co_return fmt::format("{} pelanggan diaktifkan kembali", done);
  co_return fmt::format("{} pelanggan dinonaktifkan", done);
}

namespace {

// The strings and the body are taken by value because the callers return the unfinished task, and
// their own arguments are gone by the time it resumes.
Task<Result<std::string>> categoryWrite(ApiClient& api, SyncEngine& sync, std::string method, std::string path,
                                        std::optional<Json> body, std::string done) {
  Result<Json> answer = co_await writeThenPull(api, sync, std::move(method), std::move(path), std::move(body),
                                               "Kategori gagal disimpan.", categoryTables());
  if (answer) co_return done;
  Error error = answer.error();
  if (error.category == ErrorCategory::NotFound) error.message = "Kategori ini sudah dihapus dari perangkat lain.";
  co_return std::unexpected(std::move(error));
}

}  // namespace

Task<Result<std::string>> CustomerWriter::createCategory(std::string name) {
  return categoryWrite(api_, sync_, "POST", "/customer-categories", Json{{"name", name}}, "Kategori disimpan");
}

Task<Result<std::string>> CustomerWriter::renameCategory(std::string id, std::string name) {
  return categoryWrite(api_, sync_, "PATCH", "/customer-categories/" + id, Json{{"name", name}}, "Kategori diperbarui");
}

Task<Result<std::string>> CustomerWriter::deleteCategory(std::string id) {
  return categoryWrite(api_, sync_, "DELETE", "/customer-categories/" + id, std::nullopt, "Kategori dihapus");
}

Task<Result<std::vector<LifetimeStats>>> CustomerWriter::loadLifetimeStats() {
  ApiResult answer = co_await api_.apiResult("/customers/stats", request("GET", std::nullopt));
  if (!answer.ok) co_return std::unexpected(withMessage(*answer.error, "Gagal memuat ringkasan belanja"));
  std::vector<LifetimeStats> stats;
  // A missing list counts as empty, and a row that does not decode is left out without failing the
  // rest.
  for (const Json& row : answer.data.value("stats", Json::array()))
    if (auto decoded = fromJson<LifetimeStats>(row)) stats.push_back(std::move(*decoded));
  co_return stats;
}

}  // namespace lumbara
