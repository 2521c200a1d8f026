#pragma once
#include <stdexcept>
#include <string>

namespace HELPERS {

// The general error of the helper library and the configuration code: one message text.
// A std::runtime_error, so that one catch of std::exception sees every error the project
// throws. Thrown by value, caught by reference.
class WException : public std::runtime_error {
public:
    explicit WException(const std::string& message) : std::runtime_error(message) {}
};

} // namespace HELPERS
