#pragma once

#include <stdexcept>
#include <string>

// The one error type of the Firebird client layer. Server errors carry the server's whole
// status text (one line per status item), its SQLCODE and the first GDS code; errors found
// by the layer itself (bad parameter name, nothing attached, ...) carry SQLCODE 0 and GDS 0.
class FbError : public std::runtime_error {
 public:
  explicit FbError(const std::string& text, long sqlCode = 0, long gdsCode = 0);

  // Whole status text, the same as what().
  const std::string& statusText() const { return text_; }
  long sqlCode() const { return sqlCode_; }
  long gdsCode() const { return gdsCode_; }

 private:
  std::string text_;
  long sqlCode_;
  long gdsCode_;
};
