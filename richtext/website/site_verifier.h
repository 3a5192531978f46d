#pragma once
// Walks a site's folders and, as the options ask, renames files and folders
// to lower case and ".htm" pages to ".html", rewrites the links inside the
// pages to match, turns absolute "file:///" links into relative ones, deletes
// empty files and reports links to local files that do not exist. With
// "Report Only" nothing on disk changes: every change is only reported.
#include <QString>
#include <QStringList>

#include <functional>

namespace zorvo {

struct VerifyOptions {
    int scope = 0;                   // 0 this file only, 1 this folder, 2 with all subfolders
    bool lowercase = false;          // "Change local files+links to lowercase"
    bool htmToHtml = false;          // "Change local files+links from htm to html"
    bool absoluteToRelative = false; // "Change absolute local links to relative"
    bool reportBrokenLocal = false;  // "Report broken local links"
    bool deleteEmptyFiles = false;   // "Delete Empty Files"
    bool reportOnly = true;          // "Report Only"
};

class SiteVerifier
{
public:
    static constexpr int MaxFiles = 100000;
    static constexpr int MaxDepth = 64;
    static constexpr qint64 MaxPageBytes = 32 * 1024 * 1024;

    explicit SiteVerifier(const VerifyOptions &options) : m_options(options) {}

    std::function<void(const QString &)> report;  // one line of the report
    std::function<void(const QString &)> broken;  // one line of the broken-links list
    std::function<void()> progress;               // between two files (the window repaints)

    // Verifies one folder as the scope says. False when a page could not be
    // read or written; errorString() says which, and the run should end.
    bool verifyFolder(const QString &folder);
    QString errorString() const { return m_error; }

    // The page rewriters; each reports its lines under the current file's
    // header and returns whether it changed a link.
    bool rewriteHtmToHtml(QString &page);
    bool rewriteLowerCase(QString &page);
    bool rewriteAbsoluteToRelative(QString &page, const QString &pageFolder);
    // Lists the page's links to local files that do not exist.
    void checkLinks(const QString &page, const QString &pagePath);

    // The file the next report lines are about (their "== " header names it).
    void setCurrentFile(const QString &path);

private:
    bool walk(const QString &folder, int depth);
    bool checkPages();
    bool verifyFile(const QString &folder, const QString &name);
    void fileLine(const QString &text);
    void reportLine(const QString &text);
    void brokenLine(const QString &page, const QString &text);

    VerifyOptions m_options;
    QString m_error;
    QString m_currentFile;
    bool m_headerWritten = false;
    QString m_brokenPage;
    int m_files = 0;
    QStringList m_pagesToCheck;
    bool m_stopped = false;
};

// Renames without ever replacing an existing file or folder. False when the
// target exists or the rename failed.
bool renameNoReplace(const QString &from, const QString &to);
// An attribute value as the file name it names: entities and %-escapes decoded, "?query" dropped.
QString linkValueToPath(const QString &value);

} // namespace zorvo
