#pragma once
/// Named diagnostic loggers. Nothing is configured, so warnings and errors reach standard error
/// as the bare message and information and debug lines are not shown.
#include <functional>
#include <string>

namespace orvane {

class Logger {
 public:
  explicit Logger(std::string name) : name_(std::move(name)) {}
  const std::string& name() const noexcept { return name_; }
  void debug(const std::string& message) const;
  void info(const std::string& message) const;
  void warning(const std::string& message) const;
  void error(const std::string& message) const;

 private:
  std::string name_;
};

/// The logger of one module, e.g. get_logger("progress.emitter").
const Logger& get_logger(const std::string& name);

/// Hands every logger's warning and error messages to `writer` instead of standard error, one
/// call at a time; an empty `writer` restores standard error. A display drawing a live line uses
/// it to print the messages above that line. The writer must not throw or log.
void set_log_writer(std::function<void(const std::string& message)> writer);

}  // namespace orvane
