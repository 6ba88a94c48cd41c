/*
 * Reads and writes the sales and cash entries of one store as JSON records. Sales are read through
 * composedSales, which takes the caller's page query, fetches the parts of the sales it names and
 * splices their texts into whole records. A change to a sale runs lockedSale, an edit of the
 * record, then storeSale, in one transaction so that the row lock covers the write. saleChanges
 * and cashEntryChanges serve pulls page by page, with the change number seq as the cursor.
 */
#include "selling/sale_records.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

namespace lumbara::service {

namespace {

// A column no row leaves empty, without copying it.
std::string_view viewOf(const pg::Rows& rows, std::size_t row, std::string_view column) {
  const auto& value = rows.at(row, column);
  return value ? std::string_view(*value) : std::string_view();
}

// The sales a query's `page` (id, seq, doc) names, put together with their lines, payments and returns,
// oldest change first. One statement reads them all, so the parts are of the same moment as their sale.
// The pieces are joined as text and each sale parsed once: building the JSON in the database, or parsing
// every piece apart, costs several times more, and a pull asks for thousands of sales at once.
struct ComposedSale {
  // Kept beside the record because the final sort and the cursor in saleChanges need it.
  std::int64_t seq = 0;
  Json record;
};
// `pageSql` must select id, seq and doc, and its $1 must be the tenant id, since the branches
// added below filter on $1 too. It becomes part of the statement's text, so values belong in
// `params`.
Result<std::vector<ComposedSale>> composedSales(pg::Connection& db, std::string_view pageSql,
                                                const std::vector<pg::Param>& params) {
  ASSIGN_OR_RETURN(
      auto found,
      db.exec(fmt::format("WITH page AS MATERIALIZED ({}) "
                          "SELECT 0 AS part, id AS sale_id, seq AS position, 0 AS owner, doc::text AS doc FROM page "
                          "UNION ALL SELECT 1, sale_id, position, 0, doc::text FROM sale_lines "
                          "  WHERE tenant_id = $1 AND sale_id IN (SELECT id FROM page) "
                          "UNION ALL SELECT 2, sale_id, position, 0, doc::text FROM sale_payments "
                          "  WHERE tenant_id = $1 AND sale_id IN (SELECT id FROM page) "
                          "UNION ALL SELECT 3, sale_id, position, 0, doc::text FROM sale_returns "
                          "  WHERE tenant_id = $1 AND sale_id IN (SELECT id FROM page) "
                          "UNION ALL SELECT 4, sale_id, position, return_position, doc::text FROM sale_return_lines "
                          "  WHERE tenant_id = $1 AND sale_id IN (SELECT id FROM page)",
                          pageSql),
              params));
  struct Piece {
    std::int64_t position, owner;
    std::string_view doc;  // an object's text, held by `found`
  };
  struct Pieces {
    std::int64_t seq = 0;
    std::string_view head;
    // Indexed by the query's part number, 1 to 4; slot 0 stays empty because the sale's own row
    // goes to `head`.
    std::vector<Piece> parts[5];
  };
  // Keys and pieces are views into `found`, which therefore has to outlive this map.
  std::map<std::string_view, Pieces> sales;
  for (std::size_t i = 0; i < found.size(); ++i) {
    auto part = found.integer(i, "part");
    Pieces& sale = sales[viewOf(found, i, "sale_id")];
    if (part == 0) {
      sale.seq = found.integer(i, "position");
      sale.head = viewOf(found, i, "doc");
    } else {
      sale.parts[part].push_back({found.integer(i, "position"), found.integer(i, "owner"), viewOf(found, i, "doc")});
    }
  }
  auto byPosition = [](const Piece& a, const Piece& b) { return a.position < b.position; };
  std::vector<ComposedSale> composed;
  composed.reserve(sales.size());
  std::string text;
  for (auto& [saleId, sale] : sales) {
    if (sale.head.size() < 2) continue;  // parts of a sale the page does not hold
    // UNION ALL promises no order, so each list is sorted here. Return lines of several returns
    // are mixed in one list; picking them by owner later keeps their order.
    for (auto& list : sale.parts) std::sort(list.begin(), list.end(), byPosition);
    auto append = [&](std::string_view name, std::string_view body) {
      text += text.size() > 1 ? ", \"" : "\"";
      text += name;
      text += "\": [";
      text += body;
      text += ']';
    };
    // With an owner, only the lines of the return at that position are taken; nullopt takes the
    // whole list.
    auto joined = [&](const std::vector<Piece>& list, std::optional<std::int64_t> owner) {
      std::string body;
      for (const auto& piece : list) {
        if (owner && piece.owner != *owner) continue;
        if (!body.empty()) body += ", ";
        body += piece.doc;
      }
      return body;
    };
    // Drops the closing brace so the arrays can be added inside the object: {"id": "s1"} becomes
    // {"id": "s1" and, with no lines, then {"id": "s1", "items": []. An empty object leaves just
    // the opening brace, and the size test in `append` then omits the comma.
    text.assign(sale.head.substr(0, sale.head.rfind('}')));
    append("items", joined(sale.parts[1], std::nullopt));
    append("payments", joined(sale.parts[2], std::nullopt));
    std::string returns;
    for (const auto& retur : sale.parts[3]) {
      if (!returns.empty()) returns += ", ";
      std::string_view head = retur.doc.substr(0, retur.doc.rfind('}'));
      returns += head;
      // Same comma rule as in `append`: a return whose own object is empty gets its lines without
      // a leading comma.
      returns += head.size() > 1 ? ", \"lines\": [" : "\"lines\": [";
      returns += joined(sale.parts[4], retur.position);
      returns += "]}";
    }
    append("returns", returns);
    text += '}';
    composed.push_back({sale.seq, Json::parse(text)});
  }
  // The map walked the sales by id; callers that page need them by change number.
  std::sort(composed.begin(), composed.end(),
            [](const ComposedSale& a, const ComposedSale& b) { return a.seq < b.seq; });
  return composed;
}

}  // namespace

// Without the lock, two devices adding a payment to the same sale could both start from the same
// record, and the later storeSale would drop the other's payment.
Result<std::optional<Json>> lockedSale(pg::Connection& db, const std::string& tenantId, const std::string& saleId) {
  // Locked first, then read in a statement of its own, which sees every part a writer before it committed
  // (a statement that waited for the lock would still see the parts as they were when it began).
  ASSIGN_OR_RETURN(auto locked,
                   db.exec("SELECT 1 FROM sales WHERE tenant_id = $1 AND id = $2 FOR UPDATE", {tenantId, saleId}));
  if (locked.empty()) return std::optional<Json>();
  ASSIGN_OR_RETURN(auto found, composedSales(db, "SELECT id, seq, doc FROM sales WHERE tenant_id = $1 AND id = $2",
                                             {tenantId, saleId}));
  if (found.empty()) return std::optional<Json>();
  return std::optional<Json>(std::move(found.front().record));
}

// Since the record replaces the stored one, a change must start from what lockedSale returned in
// the same transaction, not from a partial or older copy.
Result<void> storeSale(pg::Connection& db, const std::string& tenantId, const Json& sale) {
  RETURN_IF_ERROR(db.exec("SELECT put_sale($1, $2::jsonb)", {tenantId, sale.dump()}));
  return {};
}

Result<std::vector<Json>> customerSales(pg::Connection& db, const std::string& tenantId) {
  ASSIGN_OR_RETURN(auto found, composedSales(db,
                                             "SELECT id, seq, doc FROM sales WHERE tenant_id = $1 "
                                             "AND customer_id IS NOT NULL AND deleted_at IS NULL "
                                             "AND canceled_at IS NULL",
                                             {tenantId}));
  std::vector<Json> sales;
  sales.reserve(found.size());
  for (auto& sale : found) sales.push_back(std::move(sale.record));
  return sales;
}

// `entry` must hold a string id. Writing the same id again replaces the document instead of
// failing.
Result<void> storeCashEntry(pg::Connection& db, const std::string& tenantId, const Json& entry) {
  RETURN_IF_ERROR(
      db.exec("INSERT INTO cash_entries (tenant_id, id, doc) VALUES ($1, $2, $3::jsonb) "
              "ON CONFLICT (tenant_id, id) DO UPDATE SET doc = EXCLUDED.doc, updated_at = now()",
              {tenantId, entry["id"].get<std::string>(), entry.dump()}));
  return {};
}

// With `closedBefore` set, a sale ordered earlier is left out if it is canceled, or handed over
// with nothing outstanding; an older sale still owing money is given. A sale without an order date
// counts as the earliest, so it also falls outside any `orderedFrom` day. One row more than `take`
// is requested to learn whether another page follows.
Result<ChangePage> saleChanges(pg::Connection& db, const std::string& tenantId, std::int64_t after, std::size_t take,
                               const SaleWindow& window) {
  ASSIGN_OR_RETURN(
      auto found,
      composedSales(
          db,
          "SELECT id, seq, doc FROM sales WHERE tenant_id = $1 AND seq > $2 "
          "AND NOT ($4::text IS NOT NULL AND coalesce(order_date, '') < $4 AND (canceled_at IS NOT NULL "
          "  OR (status = 'DIAMBIL' AND jsonb_typeof(doc->'outstanding') = 'number' "
          "      AND (doc->>'outstanding')::numeric <= 0))) "
          "AND ($5::text IS NULL OR coalesce(order_date, '') >= $5) "
          "ORDER BY seq LIMIT $3",
          {tenantId, std::to_string(after), std::to_string(take + 1), window.closedBefore, window.orderedFrom}));
  ChangePage page;
  // An empty page hands the caller's cursor back unchanged.
  page.last = after;
  page.more = found.size() > take;
  // The extra row is not delivered and does not move the cursor. With after 10, take 2 and sales
  // at 11, 14 and 15, the page holds 11 and 14, last is 14 and more is true; the next pull starts
  // with 15.
  for (std::size_t i = 0; i < std::min(found.size(), take); ++i) {
    page.last = found[i].seq;
    page.rows.push_back(std::move(found[i].record));
  }
  return page;
}

// A cash entry is one document, so no parts are joined. The row beyond `take` serves the same
// purpose as in saleChanges.
Result<ChangePage> cashEntryChanges(pg::Connection& db, const std::string& tenantId, std::int64_t after,
                                    std::size_t take) {
  ASSIGN_OR_RETURN(auto found, db.exec("SELECT doc::text AS row, seq FROM cash_entries "
                                       "WHERE tenant_id = $1 AND seq > $2 ORDER BY seq LIMIT $3",
                                       {tenantId, std::to_string(after), std::to_string(take + 1)}));
  return documentPage(found, after, take);
}

}  // namespace lumbara::service
