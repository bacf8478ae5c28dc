/*
 * Loads the HTTP library and the TLS functions the bridge client calls, at run time and once per
 * process. load opens the library, checks its version and TLS backend, fills the function table
 * through resolve, opens the TLS libraries for their symbols and runs the global initialisation.
 * Any failing step leaves a reason in Loaded::failure and stops. get keeps the outcome in a
 * function-local static, so a failure is final for the process and later calls only report it
 * again.
 */
#include "bridge/HueBridgeLibrary.h"

#include <QByteArray>
#include <dlfcn.h>

namespace {

// An empty failure means every pointer in library was resolved and initialisation succeeded; the
// braces start every pointer out null.
struct Loaded
{
    HueBridgeLibrary library {};
    QString failure;
};

// Stores the symbol as the caller's function-pointer type and reports whether it was found; a
// missing symbol leaves out null.
template<typename Function> bool resolve(void *handle, const char *name, Function &out)
{
    out = reinterpret_cast<Function>(dlsym(handle, name));
    return out != nullptr;
}

Loaded load()
{
    Loaded out;
    HueBridgeLibrary &l = out.library;
    // The OpenSSL flavour of libcurl: the certificate check below works on its TLS objects.
    void *curl = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!curl) {
        out.failure = QStringLiteral("the HTTP library (libcurl) could not be loaded");
        return out;
    }
    const curl_version_info_data *(*versionInfo)(CURLversion) = nullptr;
    if (!resolve(curl, "curl_version_info", versionInfo)) {
        out.failure = QStringLiteral("the HTTP library (libcurl) is not usable");
        return out;
    }
    const curl_version_info_data *version = versionInfo(CURLVERSION_NOW);
    // Four conditions refuse the library: no version data, a number below the threshold the
    // message names, a build without TLS, or a TLS backend whose name does not start with
    // "OpenSSL/".
    if (!version || version->version_num < 0x074D00 || !version->ssl_version
        || !QByteArray(version->ssl_version).startsWith("OpenSSL/")) {
        out.failure = QStringLiteral("the HTTP library is not libcurl 7.77 or later with OpenSSL");
        return out;
    }
    // Already loaded as libcurl's own dependencies: these only look them up.
    void *ssl = dlopen("libssl.so.3", RTLD_NOW | RTLD_LOCAL);
    void *crypto = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
    CURLcode (*globalInit)(long) = nullptr;
    // The chain stops at the first null handle or missing symbol, leaving the later pointers null;
    // the one reason given does not say which symbol was missing.
    const bool ok = ssl && crypto && resolve(curl, "curl_global_init", globalInit)
        && resolve(curl, "curl_multi_init", l.multi_init)
        && resolve(curl, "curl_multi_cleanup", l.multi_cleanup)
        && resolve(curl, "curl_multi_setopt", l.multi_setopt)
        && resolve(curl, "curl_multi_add_handle", l.multi_add_handle)
        && resolve(curl, "curl_multi_remove_handle", l.multi_remove_handle)
        && resolve(curl, "curl_multi_socket_action", l.multi_socket_action)
        && resolve(curl, "curl_multi_info_read", l.multi_info_read)
        && resolve(curl, "curl_multi_assign", l.multi_assign)
        && resolve(curl, "curl_easy_init", l.easy_init)
        && resolve(curl, "curl_easy_cleanup", l.easy_cleanup)
        && resolve(curl, "curl_easy_reset", l.easy_reset)
        && resolve(curl, "curl_easy_setopt", l.easy_setopt)
        && resolve(curl, "curl_easy_getinfo", l.easy_getinfo)
        && resolve(curl, "curl_slist_append", l.slist_append)
        && resolve(curl, "curl_slist_free_all", l.slist_free_all)
        && resolve(ssl, "SSL_CTX_set_cert_verify_callback", l.ossl_set_cert_verify_callback)
        && resolve(ssl, "SSL_CTX_set_options", l.ossl_set_options)
        && resolve(crypto, "X509_verify_cert", l.ossl_verify_cert)
        && resolve(crypto, "X509_STORE_CTX_get0_chain", l.ossl_get0_chain)
        && resolve(crypto, "X509_STORE_CTX_set_error", l.ossl_set_error)
        && resolve(crypto, "OPENSSL_sk_num", l.ossl_sk_num)
        && resolve(crypto, "OPENSSL_sk_value", l.ossl_sk_value)
        && resolve(crypto, "i2d_X509", l.ossl_i2d_X509)
        && resolve(crypto, "d2i_X509", l.ossl_d2i_X509)
        && resolve(crypto, "X509_free", l.ossl_X509_free);
    if (!ok) {
        out.failure = QStringLiteral("the HTTP library (libcurl) is not usable");
        return out;
    }
    // A failed global initialisation still records a reason, so get returns null even though the
    // table is filled.
    if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        out.failure = QStringLiteral("the HTTP library (libcurl) could not be initialised");
    return out;
}

} // namespace

const HueBridgeLibrary *HueBridgeLibrary::get(QString *why)
{
    // Never unloaded: connections and callbacks may outlive any one client.
    static const Loaded loaded = load();
    if (!loaded.failure.isEmpty()) {
        if (why)
            *why = loaded.failure;
        return nullptr;
    }
    return &loaded.library;
}
