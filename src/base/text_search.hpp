#pragma once
// Text search over catalog rows (and any other rows with named text fields): the normalisation
// every search shares, the cashier's containment filter and the ranked searcher with typo
// tolerance, skeletons (words without vowels), initials and joined words.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumbara {

// Decomposed, combining marks dropped, lower case, every run of characters outside a-z0-9 one
// space, trimmed.
std::string normalizeSearchText(std::string_view text);
std::vector<std::string> searchTokens(std::string_view text);

// Query tokens without the stop words, unless that leaves none.
std::vector<std::string> queryTokens(std::string_view query);

// True when the normalised haystack holds every token of the query as a substring (no tokens: true).
bool containsAllTokens(std::string_view normalizedHaystack, const std::vector<std::string>& tokens);

struct SearchField {
  std::string name;
  double weight = 1;
  bool exact = false;  // only equal words, whole-field and prefix hits count
};

// The ranked searcher over a fixed list of rows, each given as its field texts in field order.
class Searcher {
 public:
  Searcher(std::vector<SearchField> fields, const std::vector<std::vector<std::string>>& rowTexts);
  ~Searcher();
  Searcher(Searcher&&) noexcept;
  Searcher& operator=(Searcher&&) noexcept;

  struct Hit {
    std::size_t row;
    double score;
  };
  // Rows scoring above 0, best first, ties in row order; every row with score 1 for an empty query.
  // Rows whose entry in `skip` is set are left out before they are scored.
  std::vector<Hit> search(std::string_view query, std::optional<std::size_t> limit = std::nullopt,
                          const std::vector<bool>* skip = nullptr) const;

  std::size_t size() const;

  struct Index;  // defined where it is searched

 private:
  std::unique_ptr<Index> index_;
};

// The edit budget of a query token: how many edits a match may need.
int editBudget(std::size_t tokenLength);
// Optimal-string-alignment distance, or nullopt when it is above the budget.
std::optional<int> boundedEditDistance(std::string_view a, std::string_view b, int budget);
// Distance of a token to the closest prefix of a word (0 when the word starts with it), or nullopt.
std::optional<int> prefixDistance(std::string_view token, std::string_view word, int budget);

}  // namespace lumbara
