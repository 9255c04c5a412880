// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// Report pages as one web page: every page a box of its size in CSS pixels (96 to the inch), each
/// fill and run of text placed in it as the preview places it, texts kept as text and turned by CSS
/// transforms, and the paper set by `@page`, so that a browser shows and prints the report's pages.

#include <Skewline/PlatformExport.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSize>
#include <QString>

class QIODevice;
class TRecordedPage;

/// Writes pages, one at a time as they are made, into one self-contained HTML file: no script, no
/// outside resource, every text escaped, and the file well-formed XML whatever the texts hold.
class SKEWLINE_PLATFORM_EXPORT THtmlWriter {
public:
    /// Starts a document titled `title` on `out` for paper of pageSize pixels at 96 ppi, the size a
    /// browser prints each page on unless the page is of another size.
    THtmlWriter(QIODevice& out, const QString& title, QSize pageSize);
    ~THtmlWriter();
    THtmlWriter(const THtmlWriter&) = delete;
    THtmlWriter& operator=(const THtmlWriter&) = delete;

    /// Writes the next page.
    void AddPage(const TRecordedPage& page);
    /// Ends the document; returns whether everything was written to the device.
    bool Finish();
    /// Whether everything so far was written to the device.
    bool Ok() const { return FOk; }

private:
    void Write(const QByteArray& bytes);

    QIODevice& FOut;
    QSize FPaper;
    QList<QSize> FOtherPapers; // sizes of pages unlike the paper, each declared once as a named page
    QHash<QString, QByteArray> FFamilies; // each family as CSS names it: asked for, then found
    bool FOk = true;
    bool FFinished = false;
};

/// Writes the pages as one HTML file titled `title`, on the first page's paper; returns whether
/// everything was written to the device.
SKEWLINE_PLATFORM_EXPORT bool WriteHtml(
    const QList<TRecordedPage>& pages, const QString& title, QIODevice& out);
