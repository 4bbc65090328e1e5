#pragma once
/// Small text helpers: case, trimming, splitting, padding by code points, number formatting.
#include <string>
#include <string_view>
#include <vector>

namespace orvane::text {

std::string upper(std::string_view s);
std::string lower(std::string_view s);
std::string trim(std::string_view s);
std::vector<std::string> split(std::string_view s, char sep);
/// The pieces between runs of white space, never empty ones.
std::vector<std::string> words(std::string_view s);
std::string join(const std::vector<std::string>& parts, std::string_view sep);
std::string replace_all(std::string s, std::string_view from, std::string_view to);
bool contains(std::string_view haystack, std::string_view needle);

/// Number of Unicode code points in UTF-8 text.
std::size_t code_points(std::string_view s);
/// Left-aligns `s` in `width` code points (never truncates).
std::string pad_right(std::string_view s, std::size_t width);
/// Right-aligns `s` in `width` code points.
std::string pad_left(std::string_view s, std::size_t width);

/// Fixed-point text with `decimals` digits after the point ("4.2").
std::string fixed(double value, int decimals);
/// Shortest text that reads back as the same double ("0.1", "1e+16", "0.6500000000000001").
std::string shortest(double value);
/// Thousands separators: 1234567 -> "1,234,567".
std::string thousands(long long value);

}  // namespace orvane::text
