#pragma once

// The HTTP library (libcurl) and the parts of its TLS library (OpenSSL) that the bridge client
// calls, loaded at run time on the client's first request. Linked at build time they would
// be mapped, with some thirty libraries they depend on, before the tray icon could show.

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <QString>

struct HueBridgeLibrary
{
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_cleanup) multi_cleanup;
    decltype(&curl_multi_setopt) multi_setopt;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_socket_action) multi_socket_action;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_multi_assign) multi_assign;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_reset) easy_reset;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;

    decltype(&::SSL_CTX_set_cert_verify_callback) ossl_set_cert_verify_callback;
    decltype(&::SSL_CTX_set_options) ossl_set_options;
    decltype(&::X509_verify_cert) ossl_verify_cert;
    decltype(&::X509_STORE_CTX_get0_chain) ossl_get0_chain;
    decltype(&::X509_STORE_CTX_set_error) ossl_set_error;
    decltype(&::OPENSSL_sk_num) ossl_sk_num;
    decltype(&::OPENSSL_sk_value) ossl_sk_value;
    decltype(&::i2d_X509) ossl_i2d_X509;
    decltype(&::d2i_X509) ossl_d2i_X509;
    decltype(&::X509_free) ossl_X509_free;

    // Loaded and initialised once per process (on the calling thread, which is the GUI
    // thread in the application); null, with the reason in why, when that failed.
    static const HueBridgeLibrary *get(QString *why);
};
