/*
 * Keeps a private certificate authority and one server certificate per mode as PEM files in the
 * data folder, making with OpenSSL whatever is missing. prepare reuses the CA when both of its
 * files exist; otherwise it generates a new P-256 CA, deletes every mode's certificate and key,
 * since they were signed by the old CA, and writes the new pair. It then returns at once if the
 * chosen mode's pair exists, and otherwise generates a key and a certificate from that mode's Spec
 * and writes both. Spec carries the per-mode differences: host names, whether the CA signs, and
 * the validity window relative to now.
 */
#include "certificates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace Certificates {

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

const long Day = 24 * 60 * 60;

struct Spec
{
    QString name; // file base name in the data folder
    const char *commonName;
    const char *altNames; // subjectAltName value, or null
    // False makes the certificate issue itself and be signed with its own key.
    bool signedByCa;
    // Negative offsets lie in the past: -Day makes a certificate valid since yesterday, and
    // Expired's window from -400 to -30 days ended a month ago.
    long notBefore; // seconds from now
    long notAfter;
};

// Normal falls out of the switch to the localhost spec at the end; each other mode differs from it
// in one respect only: a host that is not localhost, no CA signature, or a window wholly in the
// past.
Spec specFor(Mode mode)
{
    switch (mode) {
    case Mode::WrongHost:
        return {QStringLiteral("wrong-host"),
                "other-host.invalid",
                "DNS:other-host.invalid",
                true,
                -Day,
                825 * Day};
    case Mode::SelfSigned:
        return {
            QStringLiteral("self-signed"), "localhost", "DNS:localhost,IP:127.0.0.1", false, -Day, 825 * Day};
    case Mode::Expired:
        return {QStringLiteral("expired"),
                "localhost",
                "DNS:localhost,IP:127.0.0.1",
                true,
                -400 * Day,
                -30 * Day};
    case Mode::Normal:
        break;
    }
    return {QStringLiteral("server"), "localhost", "DNS:localhost,IP:127.0.0.1", true, -Day, 825 * Day};
}

// Builds one extension from its configuration text with issuer and subject set in the context,
// which the "hash" and "keyid:always" values need in order to find the keys; the local extension
// is freed whether or not adding succeeded.
bool addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        return false;
    const bool added = X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

CertPtr makeCertificate(EVP_PKEY *key, const char *commonName, const char *altNames, bool isCa, X509 *issuer,
                        EVP_PKEY *issuerKey, long notBefore, long notAfter)
{
    CertPtr cert(X509_new(), &X509_free);
    if (!cert)
        return cert;
    // Sixteen random bytes give a 128-bit serial; clearing the top bit keeps the encoded integer
    // positive.
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7f; // positive
    BIGNUM *number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    // The value 2 means X.509 version 3, which the extensions below require.
    X509_set_version(cert.get(), 2);
    // Each bound is set to the current time plus the offset in seconds.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), notBefore);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), notAfter);
    X509_set_pubkey(cert.get(), key);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("Folvane store emulator"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName),
                               -1, -1, 0);
    // With no issuer the certificate names itself as issuer and is signed below with its own key.
    X509 *signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    bool ok = true;
    // A CA may only sign certificates and CRLs; a leaf gets CA:FALSE, TLS server key use and, when
    // given, the subjectAltName that clients match the host against.
    if (isCa) {
        ok = addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
             addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        ok = addExtension(cert.get(), signer, NID_basic_constraints, "CA:FALSE") &&
             addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment") &&
             addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth") &&
             (!altNames || addExtension(cert.get(), signer, NID_subject_alt_name, altNames));
    }
    // Every certificate gets a subject key id; only one with a separate issuer also gets an
    // authority key id pointing at the CA's.
    ok = ok && addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (issuer)
        ok = ok && addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    // Any failed step discards the certificate, so callers get null rather than a half-built one;
    // the issuer's key signs when given, otherwise the certificate's own.
    if (!ok || X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) == 0)
        cert.reset();
    return cert;
}

bool writeBio(BIO *bio, const QString &path, mode_t mode, QString *error)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // Create with the final mode so a key is never readable by others, not even for a moment.
    const QByteArray fileName = QFile::encodeName(path);
    const int fd = ::open(fileName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        *error = QStringLiteral("cannot create %1").arg(path);
        return false;
    }
    // open applies the umask when creating and leaves the mode of an existing file unchanged, so
    // fchmod sets the exact mode in both cases.
    bool ok = ::fchmod(fd, mode) == 0;
    long written = 0;
    // Loops because write may take fewer bytes than asked; a zero or failed write ends the loop as
    // a failure.
    while (ok && written < size) {
        const ssize_t n = ::write(fd, data + written, size_t(size - written));
        ok = n > 0;
        written += n > 0 ? n : 0;
    }
    // close runs even after a write error, and its own failure also fails the call.
    ok = (::close(fd) == 0) && ok;
    if (!ok)
        *error = QStringLiteral("cannot write %1").arg(path);
    return ok;
}

bool writePair(X509 *cert, EVP_PKEY *key, const QString &certPath, const QString &keyPath, QString *error)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(BIO_new(BIO_s_mem()), &BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> certBio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!PEM_write_bio_PrivateKey(keyBio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) ||
        !PEM_write_bio_X509(certBio.get(), cert)) {
        *error = QStringLiteral("cannot encode %1").arg(certPath);
        return false;
    }
    // The key is written first with 0600 and the certificate second with 0644; a failed key write
    // stops before the certificate.
    return writeBio(keyBio.get(), keyPath, 0600, error) && writeBio(certBio.get(), certPath, 0644, error);
}

// Decodes one PEM object with the given OpenSSL reader and hands ownership to the caller; null
// means an unreadable file or undecodable contents. bytes is declared before bio so it outlives
// the read-only BIO that reads its buffer.
template <typename T, typename Reader> T *readPem(const QString &path, Reader reader)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray bytes = file.readAll();
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(bytes.constData(), bytes.size()),
                                                  &BIO_free);
    return reader(bio.get(), nullptr, nullptr, nullptr);
}

} // namespace

// Accepts exactly the four lower-case names; on anything else *mode is left untouched and the
// result is false.
bool parseMode(const QString &text, Mode *mode)
{
    if (text == QLatin1String("normal"))
        *mode = Mode::Normal;
    else if (text == QLatin1String("wrong-host"))
        *mode = Mode::WrongHost;
    else if (text == QLatin1String("self-signed"))
        *mode = Mode::SelfSigned;
    else if (text == QLatin1String("expired"))
        *mode = Mode::Expired;
    else
        return false;
    return true;
}

bool prepare(const QString &dataDir, Mode mode, QString *certFile, QString *keyFile, QString *error)
{
    const QDir dir(dataDir);
    const QString caCert = dir.filePath(QStringLiteral("ca.pem"));
    const QString caKeyFile = dir.filePath(QStringLiteral("ca.key"));
    // The output paths are set before anything is made, so they hold the mode's file names even
    // when the call fails.
    const Spec spec = specFor(mode);
    *certFile = dir.filePath(spec.name + QLatin1String(".pem"));
    *keyFile = dir.filePath(spec.name + QLatin1String(".key"));

    KeyPtr caKey(nullptr, &EVP_PKEY_free);
    CertPtr ca(nullptr, &X509_free);
    // Both CA files must exist for reuse; with only one present, a new CA replaces both.
    if (QFileInfo::exists(caCert) && QFileInfo::exists(caKeyFile)) {
        ca.reset(readPem<X509>(caCert, PEM_read_bio_X509));
        caKey.reset(readPem<EVP_PKEY>(caKeyFile, PEM_read_bio_PrivateKey));
        if (!ca || !caKey) {
            *error = QStringLiteral("cannot read the CA in %1").arg(dataDir);
            return false;
        }
    } else {
        // The new CA is valid from yesterday for 3650 days and signs itself.
        caKey.reset(EVP_EC_gen("P-256"));
        if (caKey)
            ca = makeCertificate(caKey.get(), "Folvane store emulator CA", nullptr, true, nullptr, nullptr,
                                 -Day, 3650 * Day);
        if (!ca) {
            *error = QStringLiteral("cannot create the CA");
            return false;
        }
        // Certificates of an earlier CA would no longer verify.
        for (const Mode other : {Mode::Normal, Mode::WrongHost, Mode::SelfSigned, Mode::Expired}) {
            QFile::remove(dir.filePath(specFor(other).name + QLatin1String(".pem")));
            QFile::remove(dir.filePath(specFor(other).name + QLatin1String(".key")));
        }
        // Written after the old leaf files are gone, so no leaf of the previous CA stays next to
        // the new one.
        if (!writePair(ca.get(), caKey.get(), caCert, caKeyFile, error))
            return false;
    }
    // An existing pair for this mode is reused as is; only a new CA removes it.
    if (QFileInfo::exists(*certFile) && QFileInfo::exists(*keyFile))
        return true;
    KeyPtr key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    CertPtr cert(nullptr, &X509_free);
    // Only specs that ask for the CA get it as issuer; SelfSigned passes nulls and is signed with
    // its own key.
    if (key)
        cert = makeCertificate(key.get(), spec.commonName, spec.altNames, false,
                               spec.signedByCa ? ca.get() : nullptr, spec.signedByCa ? caKey.get() : nullptr,
                               spec.notBefore, spec.notAfter);
    if (!cert) {
        *error = QStringLiteral("cannot create the %1 certificate").arg(spec.name);
        return false;
    }
    return writePair(cert.get(), key.get(), *certFile, *keyFile, error);
}

} // namespace Certificates
