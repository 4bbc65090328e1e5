#pragma once
/// A shared library opened by its soname on first use: a command that never needs it does not pay
/// at start-up for loading it and everything it depends on.
#include <mutex>
#include <string>

namespace orvane {

class SharedLibrary {
 public:
  /// `name` is the library as users know it ("libpq"), `soname` the file the loader opens. The
  /// environment variable ORVANE_<NAME>_SONAME (e.g. ORVANE_LIBPQ_SONAME) names another file, for a
  /// build installed under another name and for tests of a missing library.
  SharedLibrary(std::string name, std::string soname);
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  const std::string& name() const noexcept { return name_; }
  /// Opens the library on the first call; false when it cannot be opened.
  bool available();
  /// Why the library cannot be opened; empty while it can.
  const std::string& failure();
  /// The address of `symbol`. Throws Error naming the library when it cannot be opened or lacks
  /// the symbol.
  void* symbol(const char* symbol);
  /// Fills one slot of a function table.
  template <class Function>
  void bind(Function*& slot, const char* symbol) {
    slot = reinterpret_cast<Function*>(this->symbol(symbol));
  }

 private:
  void open();

  std::string name_;
  std::string soname_;
  std::once_flag once_;
  void* handle_ = nullptr;  // never closed: the function tables stay valid for the whole run
  std::string failure_;
};

}  // namespace orvane

/// One typed slot of a function table, named and typed after the library's own declaration.
#define ORVANE_LIBRARY_SLOT(function) decltype(&::function) function = nullptr;
/// Fills the slot `function` of the local `table` from the local SharedLibrary `library`.
#define ORVANE_LIBRARY_BIND(function) library.bind(table.function, #function);
