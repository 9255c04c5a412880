// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the tool as one line of a batch, read as the tool reads it: the JSON
// object, the call it stands for, the options of that call and the output's place in the output
// folder. It must refuse what it cannot take with its own error, and never crash or hang; what it
// takes names an output inside the folder, and its result line and messages are one line of JSON
// with no control character in them.

#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

// The tool's own reading of a line, built here as it is built into the tool, its entry point aside.
#define main SkewlineRenderMain
#include "../../tools/skewline-render/main.cpp"
#undef main

namespace {

std::unique_ptr<QTemporaryDir> OutputFolder;

// A message the tool would print, as it prints it.
void CheckShown(const char* message)
{
    const QByteArray line = OneLine(message);
    for (const char c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            std::abort();
}

void CheckResult(int line, const QString& output, const TDone* done, const QString& error)
{
    const QByteArray result = ResultLine(line, output, done, error, 1.5);
    if (!result.endsWith('\n') || result.count('\n') != 1)
        std::abort();
    QJsonParseError parse {};
    const QJsonDocument back = QJsonDocument::fromJson(result, &parse);
    if (parse.error != QJsonParseError::NoError || !back.isObject()
        || back.object().value("line").toInt() != line)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static std::unique_ptr<QApplication> app = std::make_unique<QApplication>(*argc, *argv);
    OutputFolder = std::make_unique<QTemporaryDir>();
    QDir(OutputFolder->path()).mkpath("sub");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A longer line is refused by the reader before it is parsed.
    if (size > size_t(LargestBatchLine))
        return 0;
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    TBatch batch;
    batch.Jobs = QStringLiteral("fuzz.jsonl");
    batch.OutputDir = QFileInfo(OutputFolder->path()).canonicalFilePath();
    QString output;
    try {
        QJsonParseError parse {};
        const QJsonDocument document = QJsonDocument::fromJson(text, &parse);
        if (parse.error != QJsonParseError::NoError || !document.isObject())
            return 0;
        const QJsonObject job = document.object();
        output = job.value(QStringLiteral("output")).toString();
        TOptions o = Parse(ArgumentsOf(job));
        o.Output = ConfinedOutput(o.Output, batch);
        // What the tool takes, it writes inside the output folder.
        const QString clean = QDir::cleanPath(o.Output);
        if (!clean.startsWith(batch.OutputDir + u'/'))
            std::abort();
        CheckResult(7, output, nullptr, QStringLiteral("not run"));
    } catch (const std::exception& refused) {
        CheckShown(refused.what());
        CheckResult(7, output, nullptr, QString::fromUtf8(OneLine(refused.what())));
    }
    return 0;
}
