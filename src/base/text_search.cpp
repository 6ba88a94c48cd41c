/*
 * Ranks rows of short text fields against a typed query, allowing for typos, accents,
 * abbreviations and words written together. Building a Searcher normalizes the field values and
 * interns their words, so equal values and equal words are stored once. A search gives each query
 * token a matcher, which scores the vocabulary up front and typos and field contents on first use.
 * The row loop takes the best field per token, drops rows with too few matches and sorts the rest.
 * Matchers write into working memory kept in the index, so a search holds its mutex until it
 * returns.
 */
#include "base/text_search.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace lumbara {

namespace {

// Dropped from queries only; the rows keep these words.
constexpr std::array<std::string_view, 13> STOP_WORDS = {"buat",   "untuk", "utk", "yang", "yg",  "dan", "dgn",
                                                         "dengan", "di",    "ke",  "itu",  "the", "of"};

// The largest bonus a row can earn (two lead hits, every name word matched), so a perfect row scores 1.
constexpr double LARGEST_BONUS = 1.1648;

bool isWordChar(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isVowel(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }

// A run of other characters becomes one space, written only when the next word character arrives,
// so no space ends up at either end: "-ab--c-" gives "ab c". Upper-case letters count as gaps
// here, so callers fold case first.
void appendFolded(std::string& out, char32_t c, bool& gap) {
  if (isWordChar(c)) {
    if (gap && !out.empty()) out.push_back(' ');
    gap = false;
    out.push_back(static_cast<char>(c));
  } else {
    gap = true;
  }
}

// Lies between 0.8 and 1 for a token no longer than the word, and grows with the part covered: two
// letters of four give 0.9. The word must not be empty.
double share(std::size_t tokenLength, std::size_t wordLength) {
  return 0.8 + 0.2 * (static_cast<double>(tokenLength) / static_cast<double>(wordLength));
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

std::vector<std::string> splitSpaces(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

std::string normalizeSearchText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool gap = false;
  // ASCII has no accents to take apart, so it skips the conversion to UTF-16 and back.
  bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    for (char c : text) {
      char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      appendFolded(out, static_cast<unsigned char>(lower), gap);
    }
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  icu::UnicodeString source =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // If the normalizer fails, the text is used as it came; precomposed accented letters then act as
  // gaps between words.
  icu::UnicodeString decomposed = U_SUCCESS(status) ? nfd->normalize(source, status) : source;
  if (U_FAILURE(status)) decomposed = source;
  for (int32_t i = 0; i < decomposed.length();) {
    UChar32 c = decomposed.char32At(i);
    // Code points above U+FFFF take two UTF-16 units.
    i += U16_LENGTH(c);
    // NFD turns "é" into "e" and a combining mark. Skipping the mark without setting a gap keeps
    // "café" one word, "cafe".
    if (c >= 0x300 && c <= 0x36F) continue;
    appendFolded(out, static_cast<char32_t>(u_tolower(c)), gap);
  }
  return out;
}

std::vector<std::string> searchTokens(std::string_view text) { return splitSpaces(normalizeSearchText(text)); }

std::vector<std::string> queryTokens(std::string_view query) {
  std::vector<std::string> all = searchTokens(query);
  std::vector<std::string> kept;
  for (const auto& token : all)
    if (std::find(STOP_WORDS.begin(), STOP_WORDS.end(), token) == STOP_WORDS.end()) kept.push_back(token);
  // A query of stop words alone keeps them: with no tokens left, search() would return every row.
  return kept.empty() ? all : kept;
}

// A plain substring test, so a token may sit inside a word, and an empty token list gives true.
// The haystack is taken as it is and needs the same normalization as the tokens.
bool containsAllTokens(std::string_view haystack, const std::vector<std::string>& tokens) {
  return std::all_of(tokens.begin(), tokens.end(),
                     [&](const std::string& token) { return haystack.find(token) != std::string_view::npos; });
}

// A budget of 0 also turns off both distance checks in secondStage, so tokens of up to three
// letters get no typo matching.
int editBudget(std::size_t length) {
  if (length <= 3) return 0;
  if (length <= 5) return 1;
  if (length <= 8) return 2;
  return 3;
}

namespace {

// Rows of the alignment table; short words (all but a few) stay on the stack.
class DistanceRows {
 public:
  explicit DistanceRows(std::size_t width) {
    if (width > INLINE) heap_.resize(3 * width);
    int* base = width > INLINE ? heap_.data() : inline_.data();
    before = base;
    previous = base + width;
    current = base + 2 * width;
  }
  // The row just filled becomes `previous`, and the oldest one is reused for the next row. Its old
  // values need no clearing, since the next pass overwrites them.
  void rotate() {
    int* oldest = before;
    before = previous;
    previous = current;
    current = oldest;
  }
  // These point into the object's own storage when the width fits inline, so a copy would still
  // refer to the cells of its source.
  int *before, *previous, *current;

 private:
  static constexpr std::size_t INLINE = 48;
  std::array<int, 3 * INLINE> inline_;
  std::vector<int> heap_;
};

}  // namespace

// Inserting, deleting, replacing a letter or swapping two neighbours costs 1 each: "sabnu" and
// "sabun" are 1 apart. Gives nothing when the distance exceeds the budget.
std::optional<int> boundedEditDistance(std::string_view a, std::string_view b, int budget) {
  const int n = static_cast<int>(a.size()), m = static_cast<int>(b.size());
  // One edit changes the length by at most one, so a larger difference cannot fit.
  if (std::abs(n - m) > budget) return std::nullopt;
  DistanceRows rows(static_cast<std::size_t>(m) + 1);
  for (int j = 0; j <= m; ++j) rows.previous[j] = j;
  for (int i = 1; i <= n; ++i) {
    rows.current[0] = i;
    int rowMin = i;
    for (int j = 1; j <= m; ++j) {
      int cost = a[i - 1] == b[j - 1] ? 0 : 1;
      int value = std::min({rows.previous[j] + 1, rows.current[j - 1] + 1, rows.previous[j - 1] + cost});
      // A swap continues from two rows up and two columns left, which is why three rows are kept.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        value = std::min(value, rows.before[j - 2] + 1);
      rows.current[j] = value;
      rowMin = std::min(rowMin, value);
    }
    // Later cells build on this row, or by a swap on the one before at a cost of 1. This row's
    // minimum is at most one above that one's, so no later cell can come back within the budget.
    if (rowMin > budget) return std::nullopt;
    rows.rotate();
  }
  // The last rotate() moved the final row to `previous`; for an empty `a` it is still the starting
  // row.
  if (rows.previous[m] > budget) return std::nullopt;
  return rows.previous[m];
}

// The smallest distance from the token to a beginning of the word: "sabin" against "sabunmandi"
// gives 1, through "sabun".
std::optional<int> prefixDistance(std::string_view token, std::string_view word, int budget) {
  if (startsWith(word, token)) return 0;
  const int t = static_cast<int>(token.size()), w = static_cast<int>(word.size());
  if (t > w + budget) return std::nullopt;
  // Only prefixes whose length is within the budget of the token's can qualify: five letters and a
  // budget of 1 leave lengths 4 to 6.
  const int lowest = std::max(1, t - budget), highest = std::min(w, t + budget);
  // An empty word has no prefix to compare.
  if (lowest > highest) return std::nullopt;
  // One table over the token and the word's first `highest` letters: its last row holds the distance
  // of the token to every prefix at once.
  DistanceRows rows(static_cast<std::size_t>(highest) + 1);
  for (int j = 0; j <= highest; ++j) rows.previous[j] = j;
  for (int i = 1; i <= t; ++i) {
    rows.current[0] = i;
    for (int j = 1; j <= highest; ++j) {
      int cost = token[i - 1] == word[j - 1] ? 0 : 1;
      int value = std::min({rows.previous[j] + 1, rows.current[j - 1] + 1, rows.previous[j - 1] + cost});
      if (i > 1 && j > 1 && token[i - 1] == word[j - 2] && token[i - 2] == word[j - 1])
        value = std::min(value, rows.before[j - 2] + 1);
      rows.current[j] = value;
    }
    rows.rotate();
  }
  // One over the budget means that no prefix qualified.
  int best = budget + 1;
  for (int length = lowest; length <= highest; ++length) best = std::min(best, rows.previous[length]);
  if (best > budget) return std::nullopt;
  return best;
}

// ---------------------------------------------------------------------------------------------
// Ranked searcher

namespace {

// A distinct field content, as offsets into the index's flat arrays: searching walks thousands of
// them, and contiguous words and letters keep that walk in the cache.
struct FieldText {
  std::uint32_t wordsAt = 0, wordsEnd = 0;  // interned words: tokens, then the digit and letter runs
  std::uint32_t textAt = 0;                 // the joined tokens, then their initials
  // The initials follow the joined letters directly, so textAt and joinedLength together locate
  // them.
  std::uint16_t joinedLength = 0, initialsLength = 0;
  std::uint16_t wordCount = 0;  // tokens only
  // Includes the digit and letter runs, unlike wordCount.
  std::size_t size() const { return wordsEnd - wordsAt; }
};

struct Match {
  double quality = 0;
  // Index among the field's words, runs included; -1 when nothing matched.
  int position = -1;
};

// One query token, prepared once per query.
struct QueryToken {
  std::string text;
  int budget = 0;
  bool hasDigit = false, noVowels = false;
};

}  // namespace

struct Searcher::Index {
  std::vector<SearchField> fields;
  // Both are indexed by word id. A skeleton is the word without its vowels: "sbn" for "sabun".
  std::vector<std::string> vocabulary, skeletons;
  std::unordered_map<std::string, int> wordIds;
  std::vector<FieldText> fieldTexts;  // distinct field contents; rows share them (brands, categories)
  std::vector<int> words;             // the words of every field text, one after the other
  std::string letters;                // the joined tokens and initials of every field text
  std::unordered_map<std::string, int> fieldTextIds;
  // Field f of row r is at r × fields + f.
  std::vector<int> rowFields;  // rows × fields → field text id
  std::vector<char> hasWords;  // by field text, without reaching for the text itself
  std::size_t rows = 0;

  // Working memory of a query, one set per token, kept between queries: fresh arrays of this size
  // would be new pages from the system on every keystroke.
  struct Scratch {
    std::vector<double> wordFirst, wordExact, wordSecond;
    std::vector<Match> fuzzy, exact;
  };
  // Mutable because search() is const yet fills these buffers; the mutex keeps two searches from
  // sharing them at once.
  mutable std::mutex scratchMutex;
  mutable std::vector<Scratch> scratch;

  // An id is the word's place in `vocabulary`, in order of first sight. Words and skeletons are
  // appended together, so one id serves both.
  int intern(const std::string& word) {
    auto [it, added] = wordIds.emplace(word, static_cast<int>(vocabulary.size()));
    if (added) {
      vocabulary.push_back(word);
      std::string skeleton;
      for (char c : word)
        if (!isVowel(c)) skeleton.push_back(c);
      skeletons.push_back(std::move(skeleton));
    }
    return it->second;
  }

  // Values that normalize alike share an id, so "Café" and "cafe" are stored once. A new value
  // appends its words and letters to the flat arrays and keeps only the offsets.
  int fieldTextOf(const std::string& text) {
    std::string normalized = normalizeSearchText(text);
    if (auto known = fieldTextIds.find(normalized); known != fieldTextIds.end()) return known->second;
    FieldText field;
    std::vector<std::string> tokens = splitSpaces(normalized);
    field.wordCount = static_cast<std::uint16_t>(std::min<std::size_t>(tokens.size(), UINT16_MAX));
    field.wordsAt = static_cast<std::uint32_t>(words.size());
    std::vector<std::string> pieces;
    std::string joined, initials;
    for (const auto& token : tokens) {
      words.push_back(intern(token));
      joined += token;
      initials.push_back(token[0]);
      bool digits = std::any_of(token.begin(), token.end(), isDigit);
      bool letters = std::any_of(token.begin(), token.end(), [](char c) { return !isDigit(c); });
      // Only a token mixing digits and letters is split: "500ml" stays a word and also adds "500"
      // and "ml", so a query can name either part.
      if (!digits || !letters) continue;
      std::size_t start = 0;
      for (std::size_t i = 1; i <= token.size(); ++i)
        if (i == token.size() || isDigit(token[i]) != isDigit(token[start])) {
          pieces.push_back(token.substr(start, i - start));
          start = i;
        }
    }
    // Runs go after all the tokens, so a token's position is its place in the text and position 0
    // is the first word, which the lead bonus relies on.
    for (const auto& piece : pieces) words.push_back(intern(piece));
    field.wordsEnd = static_cast<std::uint32_t>(words.size());
    joined.resize(std::min<std::size_t>(joined.size(), UINT16_MAX));
    initials.resize(std::min<std::size_t>(initials.size(), UINT16_MAX));
    field.textAt = static_cast<std::uint32_t>(letters.size());
    field.joinedLength = static_cast<std::uint16_t>(joined.size());
    field.initialsLength = static_cast<std::uint16_t>(initials.size());
    letters += joined;
    letters += initials;
    // The id is the place in both fieldTexts and hasWords, so the two must grow together.
    int id = static_cast<int>(fieldTexts.size());
    hasWords.push_back(field.size() > 0);
    fieldTexts.push_back(std::move(field));
    fieldTextIds.emplace(std::move(normalized), id);
    return id;
  }
};

namespace {

// Per query token: the quality of every vocabulary word and every field text, each worked out once.
class TokenMatcher {
 public:
  // Keeps references to the index, the token and the scratch set, so all three must outlive the
  // matcher and stay in place. Two matchers in use need different sets.
  TokenMatcher(const Searcher::Index& index, const QueryToken& token, Searcher::Index::Scratch& scratch)
      : index_(index),
        token_(token),
        wordFirst_(scratch.wordFirst),
        wordExact_(scratch.wordExact),
        wordSecond_(scratch.wordSecond),
        fuzzy_(scratch.fuzzy),
        exact_(scratch.exact) {
    // NAN marks a word whose typo score is not worked out. Refilling all three arrays also clears
    // what an earlier query left.
    wordSecond_.assign(index.vocabulary.size(), NAN);
    fuzzy_.assign(index.fieldTexts.size(), Match{0, NOT_YET});
    exact_.assign(index.fieldTexts.size(), Match{0, NOT_YET});
    // One pass over the words in order is cheaper than looking each up as fields name them.
    const std::string& wanted = token.text;
    wordFirst_.clear();
    wordExact_.clear();
    for (const std::string& text : index.vocabulary) {
      double first = 0, exact = 0;
      if (text == wanted) {
        first = exact = 1;
      } else if (startsWith(text, wanted)) {
        // "sab" covers three of the five letters of "sabun": the share is 0.92, so the fuzzy score
        // is about 0.85 and the exact one about 0.83.
        first = 0.92 * share(wanted.size(), text.size());
        exact = 0.9 * share(wanted.size(), text.size());
      } else if (wanted.size() >= 3 && text.find(wanted) != std::string::npos) {
        // Inside a word counts for fuzzy fields only; the exact score stays 0.
        first = 0.78;
      }
      wordFirst_.push_back(first);
      wordExact_.push_back(exact);
    }
  }

  const Match& fuzzy(int fieldText) {
    Match& memo = fuzzy_[fieldText];
    // Rows that share a field text pay for the comparison once per query.
    if (memo.position == NOT_YET) memo = fuzzyMatch(index_.fieldTexts[fieldText]);
    return memo;
  }
  const Match& exact(int fieldText) {
    Match& memo = exact_[fieldText];
    if (memo.position == NOT_YET) memo = exactMatch(index_.fieldTexts[fieldText]);
    return memo;
  }

 private:
  // Equal, starts with, inside.
  double firstStage(int word) const { return wordFirst_[word]; }

  // Typos: edit distance, then distance to a prefix; then the skeleton of a token without vowels.
  double secondStage(int word) {
    // Typo checks are costly, so a word is scored only when a field containing it gets this far.
    double& memo = wordSecond_[word];
    if (!std::isnan(memo)) return memo;
    const std::string& text = index_.vocabulary[word];
    const std::string& token = token_.text;
    double quality = 0;
    if (token_.budget > 0) {
      // One edit gives 0.75, two 0.62 and three 0.49, which at a weight of 1 falls just short of
      // the 0.5 that search() asks for.
      if (auto d = boundedEditDistance(token, text, token_.budget)) quality = std::max(quality, 0.88 - 0.13 * *d);
      // A distance of 0 is a true prefix, which the first stage has already scored higher.
      if (auto p = prefixDistance(token, text, token_.budget); p && *p > 0)
        quality = std::max(quality, 0.8 - 0.13 * *p);
    }
    // Reads a token without vowels as an abbreviation: "sbn" equals the skeleton of "sabun" and
    // earns 0.76, while "sb" only begins it and earns about 0.63. Tokens of digits alone come here
    // too.
    if (token_.noVowels && token.size() >= 2) {
      const std::string& skeleton = index_.skeletons[word];
      if (skeleton == token)
        quality = std::max(quality, 0.76);
      else if (startsWith(skeleton, token))
        quality = std::max(quality, 0.68 * share(token.size(), skeleton.size()));
    }
    memo = quality;
    return quality;
  }

  std::string_view joinedOf(const FieldText& field) const {
    return std::string_view(index_.letters).substr(field.textAt, field.joinedLength);
  }
  std::string_view initialsOf(const FieldText& field) const {
    return std::string_view(index_.letters).substr(field.textAt + field.joinedLength, field.initialsLength);
  }

  // Goes from cheap checks to costly ones. A later result replaces the best only when strictly
  // higher, so among equal words the earliest keeps its position.
  Match fuzzyMatch(const FieldText& field) {
    Match best;
    const std::string& token = token_.text;
    const int* words = index_.words.data() + field.wordsAt;
    for (std::size_t i = 0; i < field.size(); ++i) {
      double quality = firstStage(words[i]);
      if (quality > best.quality) best = {quality, static_cast<int>(i)};
      if (best.quality >= 1) return best;
    }
    // No later stage gives more than 0.76, so the costly checks could not improve on this.
    if (best.quality >= 0.9) return best;
    for (std::size_t i = 0; i < field.size(); ++i) {
      double quality = secondStage(words[i]);
      if (quality > best.quality) best = {quality, static_cast<int>(i)};
    }
    std::string_view initials = initialsOf(field);
    // "sm" finds "sabun mandi" by its initials at 0.7; only the first few of a longer row of
    // initials give 0.6. It counts as a match on the first word.
    if (token.size() >= 2 && field.wordCount >= 2 && startsWith(initials, token)) {
      double quality = token.size() == initials.size() ? 0.7 : 0.6;
      if (quality > best.quality) best = {quality, 0};
    }
    // Finds words the query wrote together: "sabunmandi" matches "sabun mandi" at 0.74. Nothing in
    // this block scores higher than that, so a field already there skips it. Position 0 is
    // reported even when the letters are found further in.
    if (token.size() >= 3 && best.quality < 0.74) {
      double quality = 0;
      std::string_view joined = joinedOf(field);
      if (startsWith(joined, token))
        quality = 0.74;
      else if (joined.find(token) != std::string_view::npos)
        quality = 0.66;
      else if (token_.budget > 0 && token.size() >= 5 && best.quality < 0.66)
        if (auto p = prefixDistance(token, joined, token_.budget)) quality = 0.66 - 0.13 * *p;
      if (quality > best.quality) best = {quality, 0};
    }
    return best;
  }

  Match exactMatch(const FieldText& field) const {
    // Lets "ab12" find a field written "AB 12" in full. Otherwise only equal words and word
    // beginnings count, with no allowance for typos.
    if (joinedOf(field) == token_.text) return {1, 0};
    Match best;
    const int* words = index_.words.data() + field.wordsAt;
    for (std::size_t i = 0; i < field.size(); ++i) {
      double quality = wordExact_[words[i]];
      if (quality > best.quality) best = {quality, static_cast<int>(i)};
      if (best.quality >= 1) break;
    }
    return best;
  }

  const Searcher::Index& index_;
  const QueryToken& token_;
  std::vector<double>&wordFirst_, &wordExact_, &wordSecond_;
  // Differs from -1, which is a finished comparison without a match and must not be repeated.
  static constexpr int NOT_YET = -2;
  std::vector<Match>&fuzzy_, &exact_;
};

}  // namespace

Searcher::Searcher(std::vector<SearchField> fields, const std::vector<std::vector<std::string>>& rowTexts)
    : index_(std::make_unique<Index>()) {
  index_->fields = std::move(fields);
  index_->rows = rowTexts.size();
  const std::size_t width = index_->fields.size();
  // Every row gets exactly `width` ids: missing texts are filled with empty ones and surplus texts
  // are ignored. search() relies on this to find a row by multiplication.
  index_->rowFields.reserve(rowTexts.size() * width);
  for (const auto& texts : rowTexts)
    for (std::size_t f = 0; f < width; ++f)
      index_->rowFields.push_back(index_->fieldTextOf(f < texts.size() ? texts[f] : std::string()));
}

// Defined here because unique_ptr needs the complete Index to destroy it.
Searcher::~Searcher() = default;
Searcher::Searcher(Searcher&&) noexcept = default;
Searcher& Searcher::operator=(Searcher&&) noexcept = default;

std::size_t Searcher::size() const { return index_->rows; }

// When `skip` is given, it needs an entry for every row, and rows marked true are left out.
std::vector<Searcher::Hit> Searcher::search(std::string_view query, std::optional<std::size_t> limit,
                                            const std::vector<bool>* skip) const {
  std::vector<Hit> hits;
  std::vector<std::string> tokens = queryTokens(query);
  // With nothing to look for, rows come back in their own order with score 1, up to the limit.
  if (tokens.empty()) {
    for (std::size_t row = 0; row < index_->rows && (!limit || hits.size() < *limit); ++row)
      if (!skip || !(*skip)[row]) hits.push_back({row, 1});
    return hits;
  }
  std::vector<QueryToken> prepared;
  for (const auto& token : tokens)
    prepared.push_back({token, editBudget(token.size()), std::any_of(token.begin(), token.end(), isDigit),
                        std::none_of(token.begin(), token.end(), isVowel)});
  // Held until the return, since the matchers work directly in the shared scratch sets; searches
  // on one index therefore run one at a time.
  std::lock_guard hold(index_->scratchMutex);
  // Must happen before the matchers are built: growing the vector later would move the sets they
  // refer to.
  if (index_->scratch.size() < prepared.size()) index_->scratch.resize(prepared.size());
  std::vector<TokenMatcher> matchers;
  matchers.reserve(prepared.size());
  // Each matcher refers to its element of `prepared`, so that vector must not change from here on.
  for (std::size_t t = 0; t < prepared.size(); ++t) matchers.emplace_back(*index_, prepared[t], index_->scratch[t]);

  const std::size_t width = index_->fields.size();
  const int tokenTotal = static_cast<int>(prepared.size());
  const double tokenCount = static_cast<double>(prepared.size());
  // Tokens with digits first: one of them unmatched rules the row out, so the rest need not be tried.
  std::vector<std::size_t> order(prepared.size());
  for (std::size_t t = 0; t < order.size(); ++t) order[t] = t;
  // Stable, so tokens keep their query order within each group.
  std::stable_partition(order.begin(), order.end(), [&](std::size_t t) { return prepared[t].hasDigit; });
  std::vector<double> bests(prepared.size());
  for (std::size_t row = 0; row < index_->rows; ++row) {
    if (skip && (*skip)[row]) continue;
    const int* fieldsOfRow = &index_->rowFields[row * width];
    double strongestFuzzy = 0;
    int matched = 0, leadHits = 0, tried = 0;
    bool unmatchedDigit = false, dead = false;
    std::fill(bests.begin(), bests.end(), 0.0);
    for (std::size_t t : order) {
      // The sum is the most tokens this row can still match. Fewer than half rules it out: with
      // four tokens and three misses, 1 × 2 < 4.
      if (unmatchedDigit || (matched + tokenTotal - tried) * 2 < tokenTotal) {
        dead = true;
        break;
      }
      ++tried;
      double best = 0;
      std::size_t bestField = width;
      int bestPosition = -1;
      for (std::size_t f = 0; f < width; ++f) {
        int text = fieldsOfRow[f];
        if (!index_->hasWords[text]) continue;
        const SearchField& field = index_->fields[f];
        const Match& match = field.exact ? matchers[t].exact(text) : matchers[t].fuzzy(text);
        double weighted = match.quality * field.weight;
        // Strictly greater, so the earlier field wins a tie.
        if (weighted > best) {
          best = weighted;
          bestField = f;
          bestPosition = match.position;
        }
      }
      // Below 0.5 the token counts as missed and its entry in `bests` stays 0, which lowers the
      // average. Past this point bestField names a real field.
      if (best < 0.5) {
        unmatchedDigit = unmatchedDigit || prepared[t].hasDigit;
        continue;
      }
      ++matched;
      bests[t] = best;
      if (!index_->fields[bestField].exact) strongestFuzzy = std::max(strongestFuzzy, best);
      // A lead hit is a token whose best match is the first word of the first field.
      if (bestField == 0 && bestPosition == 0) ++leadHits;
    }
    if (dead || matched == 0) continue;
    double sum = 0;
    for (double best : bests) sum += best;  // in query order
    bool all = matched == static_cast<int>(prepared.size());
    // A row that misses tokens stays only if no missed token has a digit, at least half matched
    // and one matched a fuzzy field at 0.85 or more. The digit test is repeated because the loop
    // checks it only before trying another token.
    if (!all && (unmatchedDigit || matched * 2 < static_cast<int>(prepared.size()) || strongestFuzzy < 0.85)) continue;
    // Example: "sabun" against a single field "Sabun Mandi" of weight 1. The average is 1, one
    // lead hit makes it 1.06, one of two words matched multiplies by 1.02, and dividing by 1.1648
    // leaves about 0.93.
    double score = sum / tokenCount;
    score *= 1 + 0.06 * std::min(leadHits, 2);
    int firstWords = width > 0 ? index_->fieldTexts[fieldsOfRow[0]].wordCount : 0;
    if (firstWords > 0) score *= 1 + 0.04 * std::min(1.0, static_cast<double>(matched) / firstWords);
    // Comes on top of the zeros in the average, so partial matches sink well below full ones.
    if (!all) score *= 0.55;
    score /= LARGEST_BONUS;
    if (score > 0) hits.push_back({row, score});
  }
  // Best first, equal scores in row order; with a limit only the first `limit` need ordering.
  auto before = [](const Hit& a, const Hit& b) { return a.score > b.score || (a.score == b.score && a.row < b.row); };
  if (limit && hits.size() > *limit) {
    // Neither sort is stable, so the row comparison in `before` is what keeps equal scores in row
    // order.
    std::partial_sort(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(*limit), hits.end(), before);
    hits.resize(*limit);
  } else {
    std::sort(hits.begin(), hits.end(), before);
  }
  return hits;
}

}  // namespace lumbara
