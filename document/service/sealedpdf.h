#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>

// A page PDF sealed once into a memfd (against any change): the form in which the rendering workers
// get it. Every rendering of the page hands the same descriptor to its worker, so a page rendered
// again (zoom, rotation, its thumbnail, another reply) costs no copy. Shared by whoever renders the
// page; the memory goes with the last holder. Immutable, so safe to share; main thread in practice.
class SealedPdf
{
public:
    // A sealed copy of `pdf`; null when `pdf` is empty or no memfd could be made.
    static std::shared_ptr<const SealedPdf> copyOf(const QByteArray &pdf);

    SealedPdf(const SealedPdf &) = delete;
    SealedPdf &operator=(const SealedPdf &) = delete;
    ~SealedPdf();

    // The memfd, sealed against writing, shrinking and growing; owned by this object.
    int fd() const { return m_fd; }
    qint64 size() const { return m_size; }
    // A copy of the PDF's bytes, for the few who read it in this process; empty when unreadable.
    QByteArray bytes() const;

private:
    SealedPdf(int fd, qint64 size) : m_fd(fd), m_size(size) {}

    int m_fd;
    qint64 m_size;
};
