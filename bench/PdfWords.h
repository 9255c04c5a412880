// SPDX-License-Identifier: MIT
#pragma once

// The words of a PDF file and where they stand, as `pdftotext -bbox` reads them, and whether two
// files hold the same words at the same places: a floor counts only when it prints what the
// program it is measured against prints.

#include <QList>
#include <QProcess>
#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

struct TPdfWord {
    QString Text;
    double XMin = 0, YMin = 0, XMax = 0, YMax = 0; // points, from the page's top left
};

using TPdfPages = QList<QList<TPdfWord>>;

// Each page's words, or nothing when pdftotext cannot read the file (or is not installed).
inline std::optional<TPdfPages> PdfWords(const QString& path, QString* why = nullptr)
{
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), { QStringLiteral("-bbox"), path, QStringLiteral("-") });
    if (!tool.waitForStarted(-1)) {
        if (why)
            *why = QStringLiteral("pdftotext (poppler-utils) did not start");
        return std::nullopt;
    }
    tool.closeWriteChannel();
    QByteArray xml;
    while (tool.waitForReadyRead(-1))
        xml += tool.readAllStandardOutput();
    tool.waitForFinished(-1);
    xml += tool.readAllStandardOutput();
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        if (why)
            *why = QStringLiteral("pdftotext could not read %1: %2").arg(path, QString::fromLocal8Bit(tool.readAllStandardError()).trimmed());
        return std::nullopt;
    }
    TPdfPages pages;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == u"page") {
            pages.append(QList<TPdfWord>());
        } else if (reader.name() == u"word" && !pages.isEmpty()) {
            const QXmlStreamAttributes a = reader.attributes();
            TPdfWord word;
            word.XMin = a.value(QLatin1String("xMin")).toDouble();
            word.YMin = a.value(QLatin1String("yMin")).toDouble();
            word.XMax = a.value(QLatin1String("xMax")).toDouble();
            word.YMax = a.value(QLatin1String("yMax")).toDouble();
            word.Text = reader.readElementText();
            pages.last().append(word);
        }
    }
    if (reader.hasError()) {
        if (why)
            *why = QStringLiteral("pdftotext's output for %1 did not parse: %2").arg(path, reader.errorString());
        return std::nullopt;
    }
    return pages;
}

inline QString DescribeWord(const TPdfWord& w)
{
    return QStringLiteral("\"%1\" at %2,%3 to %4,%5")
        .arg(w.Text)
        .arg(w.XMin, 0, 'f', 2)
        .arg(w.YMin, 0, 'f', 2)
        .arg(w.XMax, 0, 'f', 2)
        .arg(w.YMax, 0, 'f', 2);
}

// What differs between two files' words (the first few differences), or an empty text when every
// page holds the same words, each corner within `tolerance` points. Words are compared by their
// text and place, not in pdftotext's reading order, which differs with how a page was drawn.
inline QString DifferentWords(const TPdfPages& a, const TPdfPages& b, const QString& aName, const QString& bName, double tolerance = 0.5)
{
    if (a.size() != b.size())
        return QStringLiteral("%1 has %2 pages, %3 %4").arg(aName).arg(a.size()).arg(bName).arg(b.size());
    const auto order = [](const TPdfWord& x, const TPdfWord& y) {
        return std::tie(x.Text, x.YMin, x.XMin) < std::tie(y.Text, y.YMin, y.XMin);
    };
    const auto near = [tolerance](const TPdfWord& x, const TPdfWord& y) {
        return x.Text == y.Text && std::fabs(x.XMin - y.XMin) <= tolerance && std::fabs(x.YMin - y.YMin) <= tolerance
            && std::fabs(x.XMax - y.XMax) <= tolerance && std::fabs(x.YMax - y.YMax) <= tolerance;
    };
    QStringList differences;
    for (qsizetype p = 0; p < a.size() && differences.size() < 5; ++p) {
        QList<TPdfWord> x = a[p], y = b[p];
        std::sort(x.begin(), x.end(), order);
        std::sort(y.begin(), y.end(), order);
        if (x.size() == y.size() && std::equal(x.cbegin(), x.cend(), y.cbegin(), near))
            continue;
        // Not in the same order: match each word with any unmatched one near it.
        QList<bool> used(y.size(), false);
        QStringList missing;
        for (const TPdfWord& word : x) {
            qsizetype found = -1;
            for (qsizetype i = 0; i < y.size() && found < 0; ++i)
                if (!used[i] && near(word, y[i]))
                    found = i;
            if (found >= 0)
                used[found] = true;
            else
                missing << DescribeWord(word);
        }
        QStringList extra;
        for (qsizetype i = 0; i < y.size(); ++i)
            if (!used[i])
                extra << DescribeWord(y[i]);
        if (missing.isEmpty() && extra.isEmpty())
            continue;
        QString text = QStringLiteral("page %1:").arg(p + 1);
        if (!missing.isEmpty())
            text += QStringLiteral(" %1 of %2's words are not in %3 (%4)").arg(missing.size()).arg(aName, bName, missing.mid(0, 3).join(", "));
        if (!extra.isEmpty())
            text += QStringLiteral(" %1 of %2's words are not in %3 (%4)").arg(extra.size()).arg(bName, aName, extra.mid(0, 3).join(", "));
        differences << text;
    }
    return differences.join(QStringLiteral("; "));
}
