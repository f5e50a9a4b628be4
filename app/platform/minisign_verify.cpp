/*
 * Checks a minisign detached signature against a file with libsodium. The helpers split the key
 * and signature texts into lines and base64-decode them, and each decoded blob must have its exact
 * length and a two-byte algorithm tag. VerifyMinisign then matches the key id and streams the file
 * through BLAKE2b. It verifies the Ed25519 file signature over that hash, and last the global
 * signature over the file signature joined with the trusted comment. VerifyMinisignFile only reads
 * a bounded signature file and hands its text on. Each failure returns at once with a one-line
 * reason and ok left false.
 */
#include "app/platform/minisign_verify.h"

#include <sodium.h>

#include <array>
#include <fstream>
#include <sstream>
#include <vector>

namespace platform {

namespace {

// Each decoded blob is a two-byte algorithm tag, then the key-id bytes, then the key or signature.
// A key line therefore decodes to 2 + 8 + 32 = 42 bytes and a signature line to 2 + 8 + 64 = 74.
constexpr size_t kKeyIdSize = 8;
constexpr size_t kPublicKeySize = crypto_sign_PUBLICKEYBYTES;  // 32
constexpr size_t kSignatureSize = crypto_sign_BYTES;           // 64
constexpr char kTrustedPrefix[] = "trusted comment: ";
constexpr char kUntrustedPrefix[] = "untrusted comment: ";

// Splits on '\n' and strips one trailing '\r', so files with Windows line ends parse alike. Empty
// lines stay in place, so indices 0..3 of a signature keep their meaning.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// rfind starting at position 0 can only match at the start, so this is a prefix test.
bool StartsWith(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

// Surrounding spaces and tabs are trimmed first. The output is sized to the input length, which
// suffices because base64 decodes to fewer bytes than it has characters. The result is then shrunk
// to the decoded length and accepted only at exactly expected bytes, so callers may index a fixed
// layout without reading past the end.
bool DecodeBase64(std::string text, std::vector<unsigned char>& out, size_t expected) {
  auto first = text.find_first_not_of(" \t");
  auto last = text.find_last_not_of(" \t");
  text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  out.assign(text.size(), 0);
  size_t len = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return false;
  out.resize(len);
  return len == expected;
}

struct PublicKey {
  std::array<unsigned char, kKeyIdSize> keyId{};
  std::array<unsigned char, kPublicKeySize> key{};
};

// Takes the first non-empty line that is not an untrusted comment, so both a full key file and a
// bare base64 line are accepted. On failure reason is set and key is left unchanged.
bool ParsePublicKey(const std::string& text, PublicKey& key, std::string& reason) {
  std::string line;
  for (const auto& l : SplitLines(text)) {
    if (l.empty() || StartsWith(l, kUntrustedPrefix)) continue;
    line = l;
    break;
  }
  std::vector<unsigned char> raw;
  if (line.empty() || !DecodeBase64(line, raw, 2 + kKeyIdSize + kPublicKeySize)) {
    reason = "invalid public key";
    return false;
  }
  // raw is exactly 42 bytes here, so the two copies below fill keyId and key completely.
  if (raw[0] != 'E' || raw[1] != 'd') {
    reason = "unsupported public key algorithm";
    return false;
  }
  std::copy(raw.begin() + 2, raw.begin() + 2 + kKeyIdSize, key.keyId.begin());
  std::copy(raw.begin() + 2 + kKeyIdSize, raw.end(), key.key.begin());
  return true;
}

}  // namespace

SignatureCheck VerifyMinisign(const std::string& filePath, const std::string& signatureText,
                              const std::string& publicKeyText) {
  SignatureCheck check;
  if (sodium_init() < 0) {
    check.reason = "cryptography library unavailable";
    return check;
  }
  if (signatureText.size() > kMaxSignatureBytes) {
    check.reason = "signature too large";
    return check;
  }
  PublicKey pk;
  if (!ParsePublicKey(publicKeyText, pk, check.reason)) return check;

  // Layout: untrusted comment, signature, trusted comment, global signature.
  auto lines = SplitLines(signatureText);
  // Lines after the fourth are ignored.
  if (lines.size() < 4 || !StartsWith(lines[0], kUntrustedPrefix) ||
      !StartsWith(lines[2], kTrustedPrefix)) {
    check.reason = "missing or malformed signature";
    return check;
  }
  std::vector<unsigned char> sig, globalSig;
  if (!DecodeBase64(lines[1], sig, 2 + kKeyIdSize + kSignatureSize)) {
    check.reason = "malformed signature";
    return check;
  }
  if (!DecodeBase64(lines[3], globalSig, kSignatureSize)) {
    check.reason = "malformed trusted comment signature";
    return check;
  }
  // Only the prehashed form: the file is hashed as it is read, so a download of any size is
  // verified in constant memory. The legacy form signs the whole file at once and would have
  // to hold it; the release tool never makes it.
  if (sig[0] == 'E' && sig[1] == 'd') {
    check.reason = "legacy signature format not accepted";
    return check;
  }
  if (sig[0] != 'E' || sig[1] != 'D') {
    check.reason = "unsupported signature algorithm";
    return check;
  }
  // Bytes 2..9 of the signature must equal the key's id, so a signature from another key is
  // reported as such instead of as a mismatch.
  if (!std::equal(pk.keyId.begin(), pk.keyId.end(), sig.begin() + 2)) {
    check.reason = "signature made with another key";
    return check;
  }
  const unsigned char* fileSig = sig.data() + 2 + kKeyIdSize;

  std::ifstream in(filePath, std::ios::binary);
  if (!in) {
    check.reason = "cannot read " + filePath;
    return check;
  }
  // Unkeyed BLAKE2b with the 64-byte output, fed 64 KiB at a time. The read that reaches end of
  // file is still hashed through gcount before the loop ends.
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (in.gcount() > 0)
      crypto_generichash_update(&state, reinterpret_cast<unsigned char*>(buffer.data()),
                                static_cast<unsigned long long>(in.gcount()));
  }
  // Reaching end of file sets eofbit and failbit, which end the loop normally; only badbit marks a
  // read error.
  if (in.bad()) {
    check.reason = "cannot read " + filePath;
    return check;
  }
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash_final(&state, hash.data(), hash.size());
  const bool valid =
      crypto_sign_verify_detached(fileSig, hash.data(), hash.size(), pk.key.data()) == 0;
  if (!valid) {
    check.reason = "signature does not match the file";
    return check;
  }

  // The prefix is dropped. The global signature covers the 64 file-signature bytes followed by
  // this comment text, so editing the comment or pairing it with another file signature fails
  // here.
  std::string trusted = lines[2].substr(sizeof kTrustedPrefix - 1);
  std::vector<unsigned char> signedComment(fileSig, fileSig + kSignatureSize);
  signedComment.insert(signedComment.end(), trusted.begin(), trusted.end());
  if (crypto_sign_verify_detached(globalSig.data(), signedComment.data(), signedComment.size(),
                                  pk.key.data()) != 0) {
    check.reason = "trusted comment signature does not match";
    return check;
  }
  // The trusted comment is handed out only after both signatures have verified.
  check.ok = true;
  check.trustedComment = trusted;
  return check;
}

SignatureCheck VerifyMinisignFile(const std::string& filePath, const std::string& signaturePath,
                                  const std::string& publicKeyText) {
  std::ifstream in(signaturePath, std::ios::binary);
  if (!in) {
    SignatureCheck check;
    check.reason = "missing signature " + signaturePath;
    return check;
  }
  // Reads at most one byte over the limit. A longer file yields kMaxSignatureBytes + 1 bytes,
  // which VerifyMinisign refuses without the rest being read.
  std::string text(kMaxSignatureBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // gcount gives the bytes actually read, so a short file shrinks text to its real size.
  text.resize(static_cast<std::size_t>(in.gcount()));
  return VerifyMinisign(filePath, text, publicKeyText);
}

}  // namespace platform
