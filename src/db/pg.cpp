/*
 * Runs SQL through libpq and turns its results into Rows or Error values. A statement goes through
 * a per-connection cache of prepared statements, then to the server, and its result is either
 * converted by rowsOf or classified by failureOf. execAll sends several statements in pipeline
 * mode and has to drain the answers before the connection can be used for anything else.
 * Transaction wraps BEGIN, COMMIT and ROLLBACK around a borrowed connection, which must outlive
 * it.
 */
#include "db/pg.hpp"

#include <libpq-fe.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

namespace lumbara::pg {

// Searches the column names on each call. If a query returns two columns of the same name, the
// first one wins. A row index past the end throws too, through vector::at.
const std::optional<std::string>& Rows::at(std::size_t row, std::string_view column) const {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i] == column) return values.at(row).at(i);
  throw std::out_of_range(fmt::format("no column {}", column));
}

std::string Rows::text(std::size_t row, std::string_view column) const { return at(row, column).value_or(""); }

// A text that is not a number makes stoll throw, so this is meant for integer columns.
std::int64_t Rows::integer(std::size_t row, std::string_view column) const {
  const auto& value = at(row, column);
  return value ? std::stoll(*value) : 0;
}

// PostgreSQL writes booleans as t or f in text form. NULL compares unequal to "t" and so reads as
// false.
bool Rows::boolean(std::size_t row, std::string_view column) const { return at(row, column) == "t"; }

Json Rows::textOrNull(std::size_t row, std::string_view column) const {
  const auto& value = at(row, column);
  return value ? Json(*value) : Json();
}

bool isUniqueViolation(const Error& error) {
  return error.category == ErrorCategory::Conflict && textField(error.detail, "sqlState") == UNIQUE_VIOLATION;
}

namespace {
// The error of a result that did not succeed (and clears it), or nullopt.
std::optional<Error> failureOf(PGresult* result, pg_conn* conn) {
  // libpq returns a null result when it could not even build one, for example when out of memory
  // or unable to send. That counts as a fatal error, and the message then comes from the
  // connection.
  auto status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return std::nullopt;
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  // The state and the message are copied before PQclear, because libpq's pointers refer to memory
  // owned by the result.
  std::string sqlState = state ? state : "";
  std::string message = result ? PQresultErrorMessage(result) : PQerrorMessage(conn);
  if (result) PQclear(result);
  ErrorCategory category = ErrorCategory::Storage;
  // A lost connection is checked first, whatever the SQLSTATE says. Class 08 covers connection
  // errors and 57P a server that is shutting down or not accepting work.
  if (PQstatus(conn) != CONNECTION_OK || sqlState.starts_with("08") || sqlState.starts_with("57P"))
    category = ErrorCategory::Unavailable;
  else if (sqlState == UNIQUE_VIOLATION)
    category = ErrorCategory::Conflict;
  else if (sqlState == "40001" || sqlState == "40P01" || sqlState == "55P03")
    category = ErrorCategory::Busy;
  return Error(category, message, Json{{"sqlState", sqlState}});
}

// Copies everything out of the result but does not clear it; that stays with the caller.
Rows rowsOf(PGresult* result) {
  Rows rows;
  int columns = PQnfields(result), count = PQntuples(result);
  for (int c = 0; c < columns; ++c) rows.columns.emplace_back(PQfname(result, c));
  rows.values.resize(static_cast<std::size_t>(count));
  for (int r = 0; r < count; ++r) {
    auto& row = rows.values[static_cast<std::size_t>(r)];
    row.reserve(static_cast<std::size_t>(columns));
    // NULL and an empty text both have length 0 in libpq, so PQgetisnull must be asked to tell
    // them apart.
    for (int c = 0; c < columns; ++c)
      row.push_back(PQgetisnull(result, r, c)
                        ? std::nullopt
                        : std::optional<std::string>(std::string(PQgetvalue(result, r, c), PQgetlength(result, r, c))));
  }
  // The count arrives as text and is empty for commands that have none, such as BEGIN, which gives
  // 0.
  const char* affected = PQcmdTuples(result);
  rows.affected = affected && *affected ? std::stoul(affected) : 0;
  return rows;
}
}  // namespace

Result<std::unique_ptr<Connection>> Connection::open(const std::string& conninfo) {
  PGconn* conn = PQconnectdb(conninfo.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    // The message belongs to the connection object, so it is copied before PQfinish. A failed
    // connection still has to be finished to free it.
    std::string message = PQerrorMessage(conn);
    PQfinish(conn);
    return fail(ErrorCategory::Unavailable, fmt::format("Basis data tidak dapat dihubungi: {}", message));
  }
  PQsetClientEncoding(conn, "UTF8");
  return std::unique_ptr<Connection>(new Connection(conn));
}

Connection::~Connection() { PQfinish(conn_); }

bool Connection::healthy() const { return PQstatus(conn_) == CONNECTION_OK; }

Result<Rows> Connection::exec(std::string_view sql, const std::vector<Param>& params) {
  // These pointers borrow from params, which must stay unchanged until the call returns. A null
  // pointer sends SQL NULL.
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
  std::string text(sql);
  PGresult* result = nullptr;
  if (params.empty()) {
    // PQexecParams accepts a single statement, unlike script. Texts without parameters, such as
    // BEGIN and COMMIT, are not prepared and take no place in the cache.
    result = PQexecParams(conn_, text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
  } else {
    ASSIGN_OR_RETURN(const std::string* name, preparedFor(text, static_cast<int>(params.size())));
    result =
        name ? PQexecPrepared(conn_, name->c_str(), static_cast<int>(params.size()), values.data(), nullptr, nullptr, 0)
             : PQexecParams(conn_, text.c_str(), static_cast<int>(params.size()), nullptr, values.data(), nullptr,
                            nullptr, 0);
  }
  if (auto failure = failureOf(result, conn_)) return std::unexpected(std::move(*failure));
  Rows rows = rowsOf(result);
  PQclear(result);
  return rows;
}

// Preparing waits for the server and is not allowed in pipeline mode, so all names are fetched
// before entering it. The pointers stay valid while later statements are added, since
// unordered_map does not move its elements when it grows.
Result<std::vector<Rows>> Connection::execAll(const std::vector<Statement>& statements) {
  std::vector<Rows> answers;
  std::vector<const std::string*> names;
  for (const auto& statement : statements) {
    ASSIGN_OR_RETURN(const std::string* name, preparedFor(statement.sql, static_cast<int>(statement.params.size())));
    names.push_back(name);
  }
  // Past the prepared-statement limit, one at a time.
  if (statements.size() < 2 || std::find(names.begin(), names.end(), nullptr) != names.end()) {
    for (const auto& statement : statements) {
      ASSIGN_OR_RETURN(auto rows, exec(statement.sql, statement.params));
      answers.push_back(std::move(rows));
    }
    return answers;
  }
  if (PQenterPipelineMode(conn_) != 1)
    return fail(ErrorCategory::Storage, fmt::format("pipeline: {}", PQerrorMessage(conn_)));
  std::optional<Error> failure;
  for (std::size_t i = 0; i < statements.size() && !failure; ++i) {
    std::vector<const char*> values;
    for (const auto& p : statements[i].params) values.push_back(p ? p->c_str() : nullptr);
    if (PQsendQueryPrepared(conn_, names[i]->c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr,
                            0) != 1)
      failure = Error(ErrorCategory::Unavailable, fmt::format("pipeline: {}", PQerrorMessage(conn_)));
  }
  // The sync point is sent even after a failed send, since the loop below reads until it meets the
  // sync result or loses the connection.
  if (PQpipelineSync(conn_) != 1 && !failure)
    failure = Error(ErrorCategory::Unavailable, fmt::format("pipeline: {}", PQerrorMessage(conn_)));
  // Every answer is read up to the sync point, also after a failure, so the connection is usable again.
  for (;;) {
    PGresult* result = PQgetResult(conn_);
    if (!result) {
      // On a dead connection PQgetResult would go on returning null, so this check is what ends
      // the loop.
      if (PQstatus(conn_) != CONNECTION_OK) break;
      continue;  // the end of one statement's answer
    }
    ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_PIPELINE_SYNC) {
      PQclear(result);
      break;
    }
    // The server skips the statements after a failed one and answers each with this status. The
    // error itself was already recorded.
    if (status == PGRES_PIPELINE_ABORTED) {
      PQclear(result);
      continue;
    }
    if (auto failed = failureOf(result, conn_)) {
      // Keeps the first failure. failureOf has already cleared the result.
      if (!failure) failure = std::move(*failed);
      continue;
    }
    answers.push_back(rowsOf(result));
    PQclear(result);
  }
  PQexitPipelineMode(conn_);
  if (failure) return std::unexpected(std::move(*failure));
  // Reached when the connection dropped without an error result: the answers would no longer match
  // the statements by position.
  if (answers.size() != statements.size())
    return fail(ErrorCategory::Unavailable, "pipeline: the database stopped answering");
  return answers;
}

// Returns null, not an error, when the cache is full; the callers then run the text unprepared.
Result<const std::string*> Connection::preparedFor(const std::string& sql, int paramCount) {
  // Query texts are fixed in the code, so the set stays small; a caller building texts on the fly
  // would only fill it up, and past the limit statements run unprepared.
  constexpr std::size_t MOST_PREPARED = 256;
  if (auto known = prepared_.find(sql); known != prepared_.end()) return &known->second;
  if (prepared_.size() >= MOST_PREPARED) return static_cast<const std::string*>(nullptr);
  // Names count up from s1 to s256. Entries are not removed, so the size gives an unused number
  // each time.
  std::string name = fmt::format("s{}", prepared_.size() + 1);
  PGresult* result = PQprepare(conn_, name.c_str(), sql.c_str(), paramCount, nullptr);
  // A text that fails to prepare is not remembered, so its next use tries again.
  if (auto failure = failureOf(result, conn_)) return std::unexpected(std::move(*failure));
  PQclear(result);
  return &prepared_.emplace(sql, std::move(name)).first->second;
}

// PQexec takes several statements in one text and runs them as one implicit transaction unless the
// text has its own transaction commands. The result is that of the last statement, or of the one
// that failed.
Result<void> Connection::script(std::string_view sql) {
  std::string text(sql);
  PGresult* result = PQexec(conn_, text.c_str());
  if (PQresultStatus(result) == PGRES_EMPTY_QUERY) {  // only comments: nothing to do
    PQclear(result);
    return {};
  }
  if (auto failure = failureOf(result, conn_)) return std::unexpected(std::move(*failure));
  PQclear(result);
  return {};
}

Result<Transaction> Transaction::begin(Connection& db) {
  RETURN_IF_ERROR(db.exec("BEGIN"));
  return Transaction(db);
}

Transaction::~Transaction() { rollback(); }

Result<void> Transaction::commit() {
  // Cleared before COMMIT is sent, so the destructor does not send a ROLLBACK afterwards, whether
  // COMMIT succeeds or fails. A second commit finds null and gets the Internal error.
  Connection* db = std::exchange(db_, nullptr);
  if (db == nullptr) return fail(ErrorCategory::Internal, "the transaction has already ended");
  RETURN_IF_ERROR(db->exec("COMMIT"));
  return {};
}

// Does nothing after a commit, an earlier rollback or a move, so the destructor can call it each
// time. The outcome is dropped because a destructor has no way to report it.
void Transaction::rollback() {
  if (Connection* db = std::exchange(db_, nullptr)) (void)db->exec("ROLLBACK");
}

}  // namespace lumbara::pg
