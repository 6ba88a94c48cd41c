#pragma once
// One store's replica: a SQLite database (WAL) holding the pulled tables, the outbox, the
// device-only tables and `meta`. All access goes through transactions:
//
//   replica.write([&](ReplicaTx& tx) { tx.put("sales", sale); tx.put("outbox", record); });
//
// The function may return a value or a Result; an Error result, or a failing statement, rolls
// the whole transaction back. After a commit, subscribers learn which tables changed. A replica
// belongs to the core loop (one sequence); transactions nest as savepoints.
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"
#include "base/listeners.hpp"
#include "base/sequence_checker.hpp"
#include "base/subscription.hpp"
#include "db/sqlite.hpp"
#include "store/replica_schema.hpp"

namespace lumbara {

class Replica;

class ReplicaTx {
 public:
  bool writable() const { return writable_; }
  // The database's name (`lumbara-replica-{tenantId}` or `lumbara-{namespace}`).
  const std::string& databaseName() const { return name_; }

  // Rows come back as stored; rows of the outbox carry their `seq`.
  std::optional<Json> get(std::string_view table, const Json& key);
  std::optional<std::string> getText(std::string_view table, const Json& key);

  // Insert or replace by key; answers the key (the new `seq` for an outbox row without one).
  Json put(std::string_view table, const Json& row);
  // The same for a row already in JSON text (kept byte for byte). It must be a JSON object.
  Json putText(std::string_view table, std::string_view rowText);
  void remove(std::string_view table, const Json& key);
  void clear(std::string_view table);

  std::int64_t count(std::string_view table);
  std::vector<Json> all(std::string_view table);
  // Rows whose indexed `field` equals `value`, in key order.
  std::vector<Json> where(std::string_view table, std::string_view field, const Json& value);
  // Rows whose index (one or more fields) lies between `lower` and `upper` inclusive, in index
  // order. For a compound index both bounds are arrays with one value per field.
  std::vector<Json> between(std::string_view table, const std::vector<std::string>& index, const Json& lower,
                            const Json& upper, bool descending = false);

  // A table loaded from empty: its indexes are dropped first and built once afterwards (see
  // dropReplicaIndexes). A replica opened with some index missing gets it back.
  void dropIndexes(std::string_view table);
  void buildIndexes(std::string_view table);

  // For modules that run their own SQL over the replica's tables.
  sqlite::Connection& connection() { return db_; }

 private:
  friend class Replica;
  ReplicaTx(sqlite::Connection& db, bool writable, const std::string& name)
      : db_(db), writable_(writable), name_(name) {}
  void requireWritable() const;
  std::vector<Json> collect(sqlite::Statement& stmt, const TableSpec& spec);
  Json storeRow(const TableSpec& spec, const Json* row, std::string_view text);

  sqlite::Connection& db_;
  bool writable_;
  const std::string& name_;
};

template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<Result<T>> : std::true_type {};
template <class T>
struct IsResult<std::expected<T, Error>> : std::true_type {};

using TableSet = std::set<std::string>;

class Replica : public std::enable_shared_from_this<Replica> {
 public:
  // Opens (creating and upgrading as needed) the database file; no pin check here.
  static Result<std::shared_ptr<Replica>> openFile(const std::filesystem::path& file, std::string name);
  ~Replica();

  const std::string& name() const { return name_; }
  const std::filesystem::path& file() const { return file_; }
  bool isOpen() const;
  void close();

  template <class F>
  auto read(F&& fn) {
    return run(false, std::forward<F>(fn));
  }
  template <class F>
  auto write(F&& fn) {
    return run(true, std::forward<F>(fn));
  }

  // Called after each commit that changed rows, with the names of the changed tables.
  using ChangeListener = std::function<void(const TableSet&)>;
  Subscription subscribe(ChangeListener listener);

 private:
  Replica(std::filesystem::path file, std::string name);

  // Runs `body` in a transaction (a savepoint when nested); body answers
  // false to roll back. Failures of the database come back as an Error.
  Result<void> transact(bool writable, const std::function<bool(ReplicaTx&)>& body);

  template <class F>
  auto run(bool writable, F&& fn) {
    using R = std::invoke_result_t<F, ReplicaTx&>;
    if constexpr (std::is_void_v<R>) {
      return transact(writable, [&](ReplicaTx& tx) {
        fn(tx);
        return true;
      });
    } else if constexpr (IsResult<R>::value) {
      std::optional<R> out;
      auto status = transact(writable, [&](ReplicaTx& tx) {
        out.emplace(fn(tx));
        return out->has_value();
      });
      if (!status) return R(std::unexpected(std::move(status.error())));
      return std::move(*out);
    } else {
      std::optional<R> out;
      auto status = transact(writable, [&](ReplicaTx& tx) {
        out.emplace(fn(tx));
        return true;
      });
      if (!status) return Result<R>(std::unexpected(std::move(status.error())));
      return Result<R>(std::move(*out));
    }
  }

  void notify(const TableSet& tables);
  void undo(sqlite::Connection& db, bool outermost, const std::string& savepoint);

  std::filesystem::path file_;
  std::string name_;
  SequenceChecker sequence_;
  std::unique_ptr<sqlite::Connection> db_;
  int depth_ = 0;  // nesting of transactions
  bool outerWritable_ = false;
  TableSet changed_;

  Listeners<TableSet> listeners_;
};

}  // namespace lumbara
