#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Largest signature text accepted: a signature is a few hundred bytes, so anything bigger is
// refused before it is read or parsed.
inline constexpr std::size_t kMaxSignatureBytes = 4096;

// Outcome of a signature check.
struct SignatureCheck {
  bool ok = false;             // the file is signed by the given key and unchanged
  std::string reason;          // why not, when !ok
  std::string trustedComment;  // the signed comment (time stamp, file name) when ok
};

// Verifies filePath against a detached signature in the minisign format (Ed25519 over the
// BLAKE2b-512 hash of the file, "ED"), reading the file in pieces: memory stays the same
// whatever its size. The legacy form ("Ed", the file itself signed) is refused. signatureText is
// the content of the ".minisig" file; publicKeyText is either the content of the public key file or
// its bare base64 line. Checks the key id, the file signature and the global signature over the
// signature and the trusted comment. A signature text over kMaxSignatureBytes fails.
// Never throws.
SignatureCheck VerifyMinisign(const std::string& filePath, const std::string& signatureText,
                              const std::string& publicKeyText);

// As VerifyMinisign, reading the signature from signaturePath (a missing or unreadable
// signature file fails, and so does one over kMaxSignatureBytes, without reading it whole).
SignatureCheck VerifyMinisignFile(const std::string& filePath, const std::string& signaturePath,
                                  const std::string& publicKeyText);

}  // namespace platform
