#pragma once
// The code editor's file handling without any widget: which kind a file opens
// as, whether two names are one document, and the listing and tab helpers.
// Its text is read and written through platform/text_document.h, as the XML
// editor's is.
#include <QString>
#include <QStringList>

#include "platform/text_document.h"
#include "shell/child/document_file.h" // sameDocumentPath
#include "shell/data/item_kinds.h"

namespace zorvo {

// The kind a document of kind 0 gets from its extension ("jal" 4, "asm" 53,
// "m" 52, "py" 27, "txt" 2; any other 0). The extension is compared in lower case.
ItemKind kindForExtension(const QString &ext);

// Every tab replaced by `tabWidth` blanks.
QString expandTabs(const QString &text, int tabWidth);

// A compiler listing (".asm" holding "datahi_set") reformatted for reading:
// code lines in columns, source lines boxed, the head dropped.
QStringList formatCompilerListing(const QStringList &lines);

} // namespace zorvo
