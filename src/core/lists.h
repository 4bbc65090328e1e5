#pragma once
/// Small helpers over lists of values: membership, order-keeping deduplication, unions.
#include <algorithm>
#include <cstddef>
#include <set>
#include <vector>

namespace orvane::lists {

template <typename T>
bool contains(const std::vector<T>& list, const T& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

/// The distinct values in order of first appearance, so results stay reproducible.
template <typename T>
std::vector<T> dedupe(const std::vector<T>& list) {
  std::vector<T> out;
  std::set<T> seen;
  for (const auto& value : list)
    if (seen.insert(value).second) out.push_back(value);
  return out;
}

/// `a` followed by `b`, deduplicated in order of first appearance.
template <typename T>
std::vector<T> union_of(const std::vector<T>& a, const std::vector<T>& b) {
  std::vector<T> joined = a;
  joined.insert(joined.end(), b.begin(), b.end());
  return dedupe(joined);
}

template <typename T>
void append(std::vector<T>& to, const std::vector<T>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

/// Number of distinct values present in both lists.
template <typename T>
std::size_t shared_count(const std::vector<T>& a, const std::vector<T>& b) {
  std::set<T> left(a.begin(), a.end()), right(b.begin(), b.end());
  std::size_t n = 0;
  for (const auto& value : left) n += right.count(value);
  return n;
}

}  // namespace orvane::lists
