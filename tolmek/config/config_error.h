// Errors of the configuration reader: a configuration file that cannot be
// read where one is required, and a value that its setting cannot take.

#ifndef TOLMEK_CONFIG_CONFIG_ERROR_H_
#define TOLMEK_CONFIG_CONFIG_ERROR_H_

#include <stdexcept>
#include <string>

// what() names the file, and the key when a value is at fault.
class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

#endif  // TOLMEK_CONFIG_CONFIG_ERROR_H_
