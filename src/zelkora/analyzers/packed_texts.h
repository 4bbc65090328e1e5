#pragma once
/// A list of short texts in one allocation, each with a one-bit mark: what an analysis run keeps
/// per file for thousands of files, where a vector of strings would cost a block per text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::zelkora {

class PackedTexts {
 public:
  /// One text of the list, with its mark.
  struct Item {
    std::string_view text;
    bool mark = false;
  };

  void push_back(std::string_view text, bool mark = false) {
    // Each text is preceded by its length times two plus the mark, in 7-bit groups.
    std::uint64_t head = static_cast<std::uint64_t>(text.size()) << 1 | (mark ? 1 : 0);
    do {
      const auto low = static_cast<unsigned char>(head & 0x7F);
      head >>= 7;
      bytes_ += static_cast<char>(head ? low | 0x80 : low);
    } while (head);
    bytes_.append(text);
    ++size_;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  /// Gives the unused capacity back once the list is complete.
  void shrink_to_fit() { bytes_.shrink_to_fit(); }

  class Iterator {
   public:
    Item operator*() const { return item_; }
    Iterator& operator++() {
      at_ = next_;
      read();
      return *this;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

   private:
    friend class PackedTexts;
    Iterator(std::string_view bytes, std::size_t at) : bytes_(bytes), at_(at) { read(); }
    void read() {
      if (at_ >= bytes_.size()) return;
      std::uint64_t head = 0;
      std::size_t pos = at_;
      for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(bytes_[pos++]);
        head |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) break;
      }
      const auto length = static_cast<std::size_t>(head >> 1);
      item_ = {bytes_.substr(pos, length), (head & 1) != 0};
      next_ = pos + length;
    }
    std::string_view bytes_;
    std::size_t at_ = 0, next_ = 0;
    Item item_;
  };
  Iterator begin() const { return Iterator(bytes_, 0); }
  Iterator end() const { return Iterator(bytes_, bytes_.size()); }

 private:
  std::string bytes_;
  std::size_t size_ = 0;
};

}  // namespace orvane::zelkora
