/*
 * Opens a PDF with qpdf and returns one record per link annotation, page by page. A link with
 * neither a URI action nor an array destination still gets a record, with both fields empty.
 */
#include "PDFLinks.h"

#define POINTERHOLDER_TRANSITION 4

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

std::vector<LinkAnnotation> pdfLinks(const std::string& path)
{
    QPDF pdf;
    pdf.processFile(path.c_str());
    std::vector<LinkAnnotation> found;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        for (QPDFAnnotationObjectHelper& annotation : page.getAnnotations("/Link")) {
            QPDFObjectHandle dictionary = annotation.getObjectHandle();
            LinkAnnotation link;
            if (QPDFObjectHandle action = dictionary.getKey("/A");
                action.isDictionary() && action.getKey("/URI").isString())
                link.uri = action.getKey("/URI").getUTF8Value();
            // In an explicit destination such as [page /XYZ 0 720 null], item 3 is the top edge,
            // so this gives 720.
            if (QPDFObjectHandle destination = dictionary.getKey("/Dest"); destination.isArray())
                link.destinationTop = destination.getArrayItem(3).getNumericValue();
            found.push_back(link);
        }
    }
    return found;
}
