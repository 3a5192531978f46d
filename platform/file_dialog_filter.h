#pragma once
// File type filters are kept as "Name|*.a;*.b|Name|*.c" pairs (the stored and
// registered form). A file dialog wants "Name (*.a *.b)": the name it shows
// and, in the parentheses that end it, the patterns it matches, separated by
// spaces. A name that already shows patterns in parentheses gets the real
// list there instead, so that a name like "HTML (*.htm;*.html)" still
// matches both extensions.
#include <QString>
#include <QStringList>

namespace zorvo {

// One dialog filter per pair; an entry without patterns is left out.
QStringList fileDialogNameFilters(const QString &pipeFilter);
// The same joined by ";;", as QFileDialog's static functions take them.
QString fileDialogFilter(const QString &pipeFilter);
// The same followed by "All Files (*)" (unless it is there already), as a
// save dialog offers it: a file may be saved under any name.
QString fileDialogFilterWithAllFiles(const QString &pipeFilter);

} // namespace zorvo
