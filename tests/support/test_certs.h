// Throwaway TLS certificates for tests: a P-256 key and a self-signed certificate for the
// given names, made in memory.
#pragma once

#include <string>
#include <vector>

namespace support {

struct TestCertificate {
  std::string cert_pem;
  std::string key_pem;
  // Writes both as PEM files (the key owner-only); returns the certificate's path. The key goes
  // beside it with ".key" appended.
  std::string write(const std::string& cert_path) const;
};

// `names`: DNS names or IP addresses for the subject alternative name (the first is also the
// common name).
TestCertificate make_test_certificate(const std::vector<std::string>& names);

}  // namespace support
