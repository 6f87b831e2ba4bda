/*
 * Tells whether one page of a PDF uses a picture, by parsing the bytes with qpdf and searching
 * that page's resources. pageHasImages loads the document afresh on every call and hands the
 * page's /Resources to resourcesHaveImages, which also descends into form XObjects. The search
 * shares one set of visited objects, so a form reached twice, or forms that use each other, are
 * looked at only once.
 */
#include "document/engine/pdfrenderer.h"

// qpdf 11: use its standard smart pointers only.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <exception>
#include <set>

namespace PdfEngine {

namespace {

// Looks through a resource dictionary's XObjects, and those of the forms it uses, for pictures.
bool resourcesHaveImages(QPDFObjectHandle resources, std::set<QPDFObjGen> &seen)
{
    if (!resources.isDictionary())
        return false;
    QPDFObjectHandle xobjects = resources.getKey("/XObject");
    if (!xobjects.isDictionary())
        return false;
    for (const std::string &key : xobjects.getKeys()) {
        QPDFObjectHandle xobject = xobjects.getKey(key);
        if (!xobject.isStream())
            continue;
        // An indirect stream already visited is skipped; this ends recursion through forms that
        // refer to each other and avoids repeated work on shared ones. Direct streams have no
        // object number to record.
        if (xobject.isIndirect() && !seen.insert(xobject.getObjGen()).second)
            continue;
        QPDFObjectHandle dictionary = xobject.getDict();
        QPDFObjectHandle subtype = dictionary.getKey("/Subtype");
        if (subtype.isName() && subtype.getName() == "/Image")
            return true;
        // A form draws with its own resources, so a picture may sit one or more forms deep.
        if (subtype.isName() && subtype.getName() == "/Form" &&
            resourcesHaveImages(dictionary.getKey("/Resources"), seen))
            return true;
    }
    return false;
}

} // namespace

bool pageHasImages(const QByteArray &pdf, int page)
{
    try {
        QPDF document;
        document.setSuppressWarnings(true);
        document.processMemoryFile("page", pdf.constData(), size_t(pdf.size()));
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(document).getAllPages();
        // Pages count from one; 0 or a page past the end gives false.
        if (page < 1 || size_t(page) > pages.size())
            return false;
        std::set<QPDFObjGen> seen;
        return resourcesHaveImages(pages[size_t(page - 1)].getAttribute("/Resources", false), seen);
    } catch (const std::exception &) {
        // Any qpdf failure, such as a file it cannot parse, gives false, so a broken file reads as
        // having no pictures.
        return false;
    }
}

} // namespace PdfEngine
