#pragma once
/// The suite's one error root. Components throw; each command catches at its outer level.
#include <stdexcept>
#include <string>

namespace orvane {

/// What went wrong, for callers that must tell failures apart.
enum class ErrorKind {
  general,
  usage,           ///< bad input from the user (options, arguments, documents)
  invalid_value,   ///< a value outside an enumeration or range
  not_found,       ///< a file, resource or record that does not exist
  io,              ///< reading or writing a file failed
  parse,           ///< a document could not be read
  network,         ///< transport failure: DNS, connect, TLS, time-out
  service,         ///< a remote service answered with an error (AWS, Heroku, dashboard)
  no_credentials,  ///< no credentials could be found for a service
  database,        ///< the database server reported an error
  timeout,         ///< a child process or operation ran out of time
  aborted,         ///< the user declined or interrupted a prompt
};

/// Base error of the suite: a message and a kind.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, ErrorKind kind = ErrorKind::general)
      : std::runtime_error(message), kind_(kind) {}
  ErrorKind kind() const noexcept { return kind_; }

 private:
  ErrorKind kind_;
};

/// A value outside the allowed set, e.g. an unknown enumeration text.
class InvalidValueError : public Error {
 public:
  explicit InvalidValueError(const std::string& message) : Error(message, ErrorKind::invalid_value) {}
};

/// Bad input from the user.
class UsageError : public Error {
 public:
  explicit UsageError(const std::string& message) : Error(message, ErrorKind::usage) {}
};

/// Something named does not exist.
class NotFoundError : public Error {
 public:
  explicit NotFoundError(const std::string& message) : Error(message, ErrorKind::not_found) {}
};

/// The user declined a confirmation or interrupted a prompt; ends the command with status 1.
class AbortError : public Error {
 public:
  AbortError() : Error("Aborted!", ErrorKind::aborted) {}
};

/// A remote service answered with an error response carrying a code.
class ServiceError : public Error {
 public:
  ServiceError(const std::string& service, const std::string& code, const std::string& message,
               int http_status = 0)
      : Error(code.empty() ? message : code + ": " + message, ErrorKind::service),
        service_(service),
        code_(code),
        detail_(message),
        http_status_(http_status) {}
  const std::string& service() const noexcept { return service_; }
  const std::string& code() const noexcept { return code_; }
  const std::string& detail() const noexcept { return detail_; }
  int http_status() const noexcept { return http_status_; }

 private:
  std::string service_, code_, detail_;
  int http_status_;
};

/// The database server reported an error; the message is the server's own.
class DatabaseError : public Error {
 public:
  explicit DatabaseError(const std::string& message, std::string sqlstate = {})
      : Error(message, ErrorKind::database), sqlstate_(std::move(sqlstate)) {}
  const std::string& sqlstate() const noexcept { return sqlstate_; }

 private:
  std::string sqlstate_;
};

/// An error about a named file, worded "'<file>': <what>".
Error file_error(const std::string& path, const std::string& what, ErrorKind kind = ErrorKind::io);

/// Process exit statuses used by the suite.
enum class ExitCode : int {
  success = 0,
  failure = 1,  ///< bad input or a failed command
};

}  // namespace orvane

namespace orvane {

/// Thrown by a command that has already reported its failure (an error event or a red line) to
/// end the process with `code` and nothing more printed; main() turns it into the exit status.
class CommandExit : public std::exception {
 public:
  explicit CommandExit(int code = 1) : code_(code) {}
  int code() const noexcept { return code_; }
  const char* what() const noexcept override { return "command exit"; }

 private:
  int code_;
};

}  // namespace orvane
