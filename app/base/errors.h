#pragma once
// The failure kinds the application raises and logs. Each carries its message and prints in a fixed
// text form, so log lines that wrap a failure nest these texts ("Error creating log file: Exception: ...").
#include <exception>
#include <string>

namespace hc {

class Failure : public std::exception {
public:
    const std::string& message() const noexcept { return m_message; }
    // The text form used in log lines and error texts.
    const std::string& textForm() const noexcept { return m_text; }
    const char* what() const noexcept override { return m_text.c_str(); }

protected:
    Failure(std::string message, std::string text) : m_message(std::move(message)), m_text(std::move(text)) {}

private:
    std::string m_message;
    std::string m_text;
};

// A failure the application raises itself with a message: "Exception: " + message.
class AppException : public Failure {
public:
    explicit AppException(std::string message) : Failure(message, "Exception: " + message) {}
};

// A bad argument: "Invalid argument(s): " + message.
class ArgumentError : public Failure {
public:
    explicit ArgumentError(std::string message) : Failure(message, "Invalid argument(s): " + message) {}
};

// An operation in the wrong state: "Bad state: " + message.
class StateError : public Failure {
public:
    explicit StateError(std::string message) : Failure(message, "Bad state: " + message) {}
};

// A value of the wrong type (or no value where one was needed); prints its message alone.
class TypeError : public Failure {
public:
    explicit TypeError(std::string message) : Failure(message, message) {}
};

// An operation a component does not support: "UnimplementedError" or "UnimplementedError: " + message.
class NotImplementedError : public Failure {
public:
    explicit NotImplementedError(std::string message = {})
        : Failure(message, message.empty() ? "UnimplementedError" : "UnimplementedError: " + message) {}
};

// An index or length outside the valid range: "RangeError: " + message.
class RangeError : public Failure {
public:
    explicit RangeError(std::string message) : Failure(message, "RangeError: " + message) {}
};

// Text that does not have the form a value needs (a number, a date): "FormatException: " + message.
class FormatException : public Failure {
public:
    explicit FormatException(std::string message) : Failure(message, "FormatException: " + message) {}
};

// The text form of any caught failure; foreign exceptions print their what().
std::string describe(const std::exception& error);
std::string describeCurrentException();
// The text form of a captured failure; "Unknown error" for one that is no std::exception.
std::string describe(const std::exception_ptr& failure);

} // namespace hc
