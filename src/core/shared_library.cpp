/*
 * Loads a library lazily: available(), failure() and symbol() all go through open(), so the soname
 * override and the dlopen run once, and symbol() turns a library or symbol that cannot be found
 * into an Error for the user.
 */
#include "core/shared_library.h"

#include <dlfcn.h>

#include <cctype>
#include <cstdlib>

#include "core/error.h"

namespace orvane {

SharedLibrary::SharedLibrary(std::string name, std::string soname)
    : name_(std::move(name)), soname_(std::move(soname)) {}

void SharedLibrary::open() {
  // call_once makes concurrent first callers wait for the one attempt; a failed open is never
  // retried, so failure_ stays as first recorded.
  std::call_once(once_, [this] {
    std::string variable = "ORVANE_";
    for (char c : name_)
      variable += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    variable += "_SONAME";
    // An unset or empty variable keeps the built-in soname.
    if (const char* other = std::getenv(variable.c_str()); other && *other) soname_ = other;
    handle_ = dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      const char* reason = dlerror();
      failure_ = reason ? reason : soname_ + ": cannot be opened";
    }
  });
}

bool SharedLibrary::available() {
  open();
  return handle_ != nullptr;
}

const std::string& SharedLibrary::failure() {
  open();
  return failure_;
}

void* SharedLibrary::symbol(const char* symbol) {
  if (!available())
    throw Error("This command needs " + name_ + " (" + soname_ + "), which could not be loaded: " + failure_);
  void* address = dlsym(handle_, symbol);
  if (!address)
    throw Error("This command needs " + name_ + " (" + soname_ + ") with " + symbol +
                ", which it lacks: install a newer " + name_);
  return address;
}

}  // namespace orvane
