#pragma once
#include <stdexcept>
#include <string>

namespace hr {

// A content or resource problem; the message names the file and the place in it.
struct LoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace hr
