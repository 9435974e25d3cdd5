// The server's TLS settings: TLS 1.2 and 1.3 only, forward-secret AEAD ciphers, the certificate
// chain and the private key from their files (PEM). A new context is made at start and at each
// reload; connections keep the context they began with.
#pragma once

#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <string>

namespace tallibox::server {

// Reads the certificate chain (the server's certificate first, then the intermediates) and the
// private key, each file once, and checks that they belong together. Throws std::runtime_error
// saying which file failed and why (OpenSSL's reason, never any of the key's content). A key
// protected by a passphrase is refused, never asked for.
std::shared_ptr<boost::asio::ssl::context> LoadTlsContext(const std::string& certificateFile,
                                                          const std::string& keyFile);

}  // namespace tallibox::server
