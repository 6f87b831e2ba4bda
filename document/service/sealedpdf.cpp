/*
 * Makes one sealed memfd copy of a page PDF, owned by a shared SealedPdf that closes the
 * descriptor on destruction, and reads the bytes back whole.
 */
#include "document/service/sealedpdf.h"

#include "document/renderipc/sealedmemory.h"

#include <cerrno>

#include <unistd.h>

std::shared_ptr<const SealedPdf> SealedPdf::copyOf(const QByteArray &pdf)
{
    if (pdf.isEmpty())
        return nullptr;
    const int fd = SealedMemory::createCopy("folvane-page", pdf.constData(), size_t(pdf.size()));
    if (fd < 0)
        return nullptr;
    return std::shared_ptr<const SealedPdf>(new SealedPdf(fd, pdf.size()));
}

SealedPdf::~SealedPdf()
{
    ::close(m_fd);
}

QByteArray SealedPdf::bytes() const
{
    QByteArray pdf(int(m_size), Qt::Uninitialized);
    qint64 done = 0;
    while (done < m_size) {
        const ssize_t read = ::pread(m_fd, pdf.data() + done, size_t(m_size - done), off_t(done));
        if (read < 0 && errno == EINTR)
            continue;
        // An error or early end of file gives an empty array, never a partial PDF.
        if (read <= 0)
            return QByteArray();
        done += read;
    }
    return pdf;
}
