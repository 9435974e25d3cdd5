#include "server/tls_context.hpp"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <stdexcept>

namespace tallibox::server {
namespace ssl = boost::asio::ssl;

namespace {

// TLS 1.2: ECDHE key exchange with AES-GCM or ChaCha20-Poly1305 only. TLS 1.3 has only such.
constexpr const char* kTls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
constexpr const char* kTls13Suites =
    "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";

[[noreturn]] void Fail(const std::string& what, const boost::system::error_code& ec = {}) {
  std::string reason = what;
  if (ec) reason += ": " + ec.message();
  ERR_clear_error();  // nothing of it may be taken for a later connection's error
  throw std::runtime_error(reason);
}

}  // namespace

std::shared_ptr<ssl::context> LoadTlsContext(const std::string& certificateFile,
                                             const std::string& keyFile) {
  auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
  SSL_CTX* native = context->native_handle();
  if (SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_cipher_list(native, kTls12Ciphers) != 1 ||
      SSL_CTX_set_ciphersuites(native, kTls13Suites) != 1) {
    Fail("the TLS library refuses the server's protocol settings");
  }
  SSL_CTX_set_options(native, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
  // A key with a passphrase would otherwise make OpenSSL ask for it on the terminal.
  context->set_password_callback(
      [](std::size_t, ssl::context::password_purpose) { return std::string(); });

  boost::system::error_code ec;
  context->use_certificate_chain_file(certificateFile, ec);
  if (ec) Fail("cannot use the certificate file " + certificateFile, ec);
  context->use_private_key_file(keyFile, ssl::context::pem, ec);
  if (ec) Fail("cannot use the key file " + keyFile, ec);
  if (SSL_CTX_check_private_key(native) != 1) {
    Fail("the key in " + keyFile + " does not belong to the certificate in " + certificateFile);
  }
  return context;
}

}  // namespace tallibox::server
