#pragma once

#include <QString>

// The emulator's own certificate authority and server certificates, kept in the data folder.
// The CA ("ca.pem", "ca.key") and the normal server certificate (for localhost and 127.0.0.1) are
// made on first start and reused afterwards; the other modes make a certificate that a client must
// reject, for the certificate-warning tests. Private keys are written with mode 0600.
namespace Certificates {

enum class Mode
{
    Normal,
    WrongHost,
    SelfSigned,
    Expired
};

bool parseMode(const QString &text, Mode *mode);

// Makes what is missing and returns the certificate and key files to serve with.
bool prepare(const QString &dataDir, Mode mode, QString *certFile, QString *keyFile, QString *error);

} // namespace Certificates
